/*
 * Builds the strip along the top of the editor and turns its clicks into calls on the compare
 * history and on a set of preset hooks. The header keeps no presets or registers of its own:
 * refresh() reads them from the history and the input hook into the controls, and the handlers
 * call it after they act. The preset and register menus are built when opened, shown
 * asynchronously and answered by a number, which the result methods turn back into an action.
 * Hooks may be empty and are tested before they are called.
 */
#include "app/Header.h"

#include "appkit/ChromeText.h"
#include "panel/CabPicker.h"
#include "state/Resources.h"

#include <algorithm>
#include <cmath>

namespace ravik::app
{
namespace
{
using velmora::appkit::presetmenu::Input;
using velmora::appkit::presetmenu::Item;
using velmora::appkit::presetmenu::Step;

// Menu result ids of the preset menu; user presets are numbered above the factory ones.
constexpr int defaultId = 1, saveId = 2, removeId = 3, folderId = 4, revertId = 5;
// An id is a base plus a list index: 103 is factory preset 3 and 100003 is user preset 3. The
// factory list must stay below 99900 entries, or its ids would run into the user presets'.
constexpr int factoryBase = 100, userBase = 100000;
// The register menu's "copy the one playing here"; the copy targets are register + 1.
constexpr int copyPlayingId = 100;

// The history can hold more registers than the compare cell shows flags for.
constexpr int flaggedRegisters = 8;

// Index 0 gives A; the result is a letter only up to index 25.
juce::String letterOf (int index) { return juce::String::charToString ((juce::juce_wchar) ('A' + index)); }

Item separator()
{
    Item item;
    item.kind = Item::separator;
    return item;
}

Item sectionHeader (std::string text)
{
    Item item;
    item.kind = Item::sectionHeader;
    item.text = std::move (text);
    return item;
}

Item submenu (std::string text, std::vector<Item> children)
{
    Item item;
    item.kind = Item::submenu;
    item.text = std::move (text);
    // A ticked child ticks its submenu, so the way to the current preset shows before the submenu
    // opens. This has to be read before the children are moved away below.
    item.ticked =
        std::any_of (children.begin(), children.end(), [] (const Item& child) { return child.ticked; });
    item.children = std::move (children);
    return item;
}

std::string quoted (const std::string& text) { return "\"" + text + "\""; }

// The order counts, and lists of different length are never equal because both ends are passed.
bool sameFactoryList (const std::vector<velmora::appkit::presetmenu::FactoryEntry>& a,
                      const std::vector<velmora::appkit::presetmenu::FactoryEntry>& b)
{
    return std::equal (a.begin(), a.end(), b.begin(), b.end(),
                       [] (const auto& x, const auto& y) { return x.style == y.style && x.name == y.name; });
}
} // namespace

// Gives the chrome's colour roles their entries in the application's palette. The constructor
// takes the colours of the stamp and the icon buttons from the same theme.
velmora::appkit::chrome::ChromeTheme headerTheme()
{
    velmora::appkit::chrome::ChromeTheme theme;
    const auto& l = look();
    theme.background = l.palette (3);
    theme.hairline = l.palette (7);
    theme.accent = l.palette (2);
    theme.hot = l.palette (0);
    theme.text = l.palette (8);
    theme.dimText = l.palette (9);
    return theme;
}

// Null for text that does not parse. Only the first "rect" directly under the root is taken out,
// and it is deleted with that; rectangles inside groups stay.
std::unique_ptr<juce::Drawable> markWithoutPlate (const juce::String& svgText)
{
    // JUCE's parser makes what it can of broken text; a mark drawn from half a document
    // would be a wrong mark, so any parse error counts as no mark.
    juce::XmlDocument document (svgText);
    auto svg = document.getDocumentElement();
    if (svg == nullptr || document.getLastParseError().isNotEmpty())
        return nullptr;
    // The dark plate suits the mark as an icon; on the header's own dark plate it would
    // show as a box around the drawing.
    if (auto* plate = svg->getChildByName ("rect"))
        svg->removeChildElement (plate, true);
    return juce::Drawable::createFromSVG (*svg);
}

// Null when the resource is missing or empty; the header then paints no mark.
std::unique_ptr<juce::Drawable> headerMark()
{
    int size = 0;
    const char* data = embeddedResource ("mark_svg", size);
    if (data == nullptr || size <= 0)
        return nullptr;
    return markWithoutPlate (juce::String::fromUTF8 (data, size));
}

InstrumentLabel::InstrumentLabel()
{
    // Clicks pass through the label to whatever lies under it.
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
}

juce::Font InstrumentLabel::font() const
{
    // Falls back to JUCE's default typeface as long as none is set.
    return typeface != nullptr ? juce::Font (typeface).withHeight (height) : juce::Font (height);
}

void InstrumentLabel::paint (juce::Graphics& g)
{
    g.setColour (look().palette (0));
    g.setFont (font());
    g.drawText (text, getLocalBounds().toFloat(), juce::Justification::centredLeft, false);
}

// The mark must exist before the chrome, whose paint callback holds a plain pointer to it. Members
// are initialised in the order of their declaration in the class, not of this list, so that order
// matters.
Header::Header (velmora::appkit::CompareHistory& h, Presets p, Toolbar toolbar)
    : history (h),
      presets (std::move (p)),
      mark (headerMark()),
      stamp (toolbar.checker, toolbar.format),
      settingsButton (velmora::appkit::IconButton::gear),
      enterFullScreenButton (velmora::appkit::IconButton::enterFullScreen),
      leaveFullScreenButton (velmora::appkit::IconButton::leaveFullScreen),
      hasFullScreenButton (toolbar.fullScreenButton),
      chrome (
          [drawable = mark.get()] (juce::Graphics& g, juce::Rectangle<float> area, bool hovered)
          {
              // With no mark nothing is drawn; hovering raises the opacity from 0.94 to 1.
              if (drawable != nullptr)
                  drawable->drawWithin (g, area, juce::RectanglePlacement::centred, hovered ? 1.0f : 0.94f);
          },
          headerTheme(),
          { 34.0f, 50.0f, false })
{
    const auto& theme = chrome.theme();

    label.typeface = theme.typeface;
    label.setTitle ("Guitar");

    setInterceptsMouseClicks (true, true);
    chrome.brandMark().setTitle ("Guitar Tessaly");
    addAndMakeVisible (chrome);

    // Where the mark's layout fits, the label takes the size of its maker text. This must come
    // before the width is measured, since the font depends on the height.
    const auto markLayout = chrome.brandMark().layoutFor ((int) chrome.metrics().plateHeight);
    if (markLayout.fits)
        label.height = markLayout.makerSize;
    // Rounded up with a pixel to spare: a text 41.2 wide gets 43.
    const auto labelWidth =
        (int) std::ceil (velmora::appkit::chrome::detail::trackedWidth (label.font(), label.text, 0.0f)) + 1;
    chrome.setSlot (0, &label, labelWidth);

    auto& compare = chrome.compareCell();
    // Each action is followed by a refresh, because the register flags, the arrows and their
    // tooltips all depend on the history it has just changed.
    compare.callbacks.onSelect = [this] (int i)
    {
        history.select (i);
        refresh();
    };
    compare.callbacks.onCopy = [this] (int from, int to)
    {
        history.copy (from, to);
        refresh();
    };
    compare.callbacks.onUndo = [this]
    {
        history.undo();
        refresh();
    };
    compare.callbacks.onRedo = [this]
    {
        history.redo();
        refresh();
    };
    compare.callbacks.onMenu = [this] (int i) { showRegisterMenu (i); };
    for (int j = 0; j < compare.registerCount(); ++j)
        compare.registerButton (j).setTooltip ("Register " + letterOf (j) + ": a cabinet to compare ("
                                               + juce::String (j + 1)
                                               + " on the keyboard). Drag onto another register, or "
                                                 "right-click, to copy it there.");

    auto& slot = chrome.presetSlotCell();
    slot.onMenu = [this] (juce::Component& at) { showPresetMenuAt (at); };
    slot.onStep = [this] (const Step& s)
    {
        if (presets.choose)
            presets.choose (s);
        // Runs even without a choose hook, which leaves the slot showing the current preset.
        refresh();
    };
    slot.nameItem().setTooltip (
        "The preset: click for Default, the factory's by style, yours, save and revert");
    slot.previousArrow().setTooltip ("The previous preset");
    slot.nextArrow().setTooltip ("The next preset");

    // The header's own menus are given this look, so the colours are set once here.
    auto& menus = chrome.menuLook();
    menus.setColour (juce::PopupMenu::backgroundColourId, look().palette (4));
    menus.setColour (juce::PopupMenu::textColourId, look().palette (8));
    menus.setColour (juce::PopupMenu::headerTextColourId, look().palette (9));
    menus.setColour (juce::PopupMenu::highlightedBackgroundColourId, look().palette (1).withAlpha (0.35f));
    menus.setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::white);

    stamp.typeface = theme.typeface;
    stamp.tracking = 0.06f;
    stamp.dimColour = theme.dimText;
    stamp.textColour = theme.text;
    stamp.hotColour = theme.hot;
    stamp.onClick = [this]
    {
        if (onAbout)
            onAbout();
    };
    // The ideal width is asked for only after the typeface and tracking are set above.
    chrome.setSlot (1, &stamp, std::max (0, juce::roundToInt (stamp.idealWidth()) + 15));

    settingsButton.setTitle ("Settings");
    settingsButton.setTooltip ("Settings: the window's zoom");
    settingsButton.onClick = [this]
    {
        if (onSettings)
            onSettings();
    };
    enterFullScreenButton.setTitle ("Full screen");
    enterFullScreenButton.setTooltip ("Full screen");
    leaveFullScreenButton.setTitle ("Leave full screen");
    leaveFullScreenButton.setTooltip ("Leave full screen");
    // Both buttons run the same hook; they share slot 3, where setFullScreenState puts one or the
    // other.
    for (auto* button : { &enterFullScreenButton, &leaveFullScreenButton })
        button->onClick = [this]
        {
            if (onFullScreen)
                onFullScreen();
        };

    for (auto* button : { &settingsButton, &enterFullScreenButton, &leaveFullScreenButton })
    {
        button->setWantsKeyboardFocus (false);
        button->iconColour = theme.dimText;
        button->onStateChange = [this, button]
        {
            // Lit while the button is hovered or held down, dim otherwise.
            const bool lit = button->getState() != juce::Button::buttonNormal;
            button->iconColour = lit ? chrome.theme().text : chrome.theme().dimText;
            button->repaint();
        };
    }

    // Without the full screen button slot 3 is never filled, and setFullScreenState does nothing.
    if (hasFullScreenButton)
        chrome.setSlot (3, &enterFullScreenButton, 30);
    chrome.setSlot (4, &settingsButton, 30);
    // Laid out once every slot is in, for a header that is never given a size of its own.
    chrome.resized();

    refresh();
}

Header::~Header() = default;

// Copies the state of the history and the presets into the controls. The compare cell comes first,
// so it is brought up to date even for a header without an input hook.
void Header::refresh()
{
    auto& compare = chrome.compareCell();
    velmora::appkit::chrome::CompareCell::State state;
    state.active = history.activeRegister();
    // Stops at the smaller of the two counts: with ten registers only the first eight flags are
    // filled.
    for (int i = 0; i < std::min (history.registerCount(), flaggedRegisters); ++i)
        state.hasHistory[i] = history.hasHistory (i);
    state.canUndo = history.canUndo();
    state.canRedo = history.canRedo();
    state.undoLabel = history.undoLabel();
    state.redoLabel = history.redoLabel();

    for (int i = 0; i < compare.registerCount(); ++i)
    {
        auto& button = compare.registerButton (i);
        button.setToggleState (i == state.active, juce::dontSendNotification);
        // The index is tested first, so a register past the flags shows no history and the array
        // is not read beyond its end.
        button.setHasHistory (i < flaggedRegisters && state.hasHistory[i]);
    }

    compare.undoArrow().setEnabled (state.canUndo);
    compare.redoArrow().setEnabled (state.canRedo);
    using Cell = velmora::appkit::chrome::CompareCell;
    compare.undoArrow().setTooltip (
        Cell::historyTooltip ("Undo", state.canUndo, state.undoLabel, juce::ModifierKeys::ctrlModifier));
    compare.redoArrow().setTooltip (
        Cell::historyTooltip ("Redo", state.canRedo, state.redoLabel,
                              juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier));

    if (! presets.input)
        return;

    auto input = presets.input();
    auto& slot = chrome.presetSlotCell();
    // Must be worked out before slot.input is overwritten, since that still holds the list that
    // was measured last. The detail counts as part of the list because the factory names are
    // measured together with it.
    const bool listChanged = ! slot.measured || input.defaultName != slot.input.defaultName
                             || input.detail != slot.input.detail
                             || ! sameFactoryList (input.factory, slot.input.factory);
    slot.input = std::move (input);
    const auto& now = slot.input;

    auto& name = slot.nameItem();
    name.setButtonText (fromUtf8 (now.currentName));
    // Only a factory or user preset carries the detail; the default setting shows its name alone.
    const bool showsDetail = now.currentKind == Step::factoryPreset || now.currentKind == Step::userPreset;
    name.detail = showsDetail ? fromUtf8 (now.detail) : juce::String();
    slot.nameWidth = std::max (0, name.idealWidth()) + 4;

    // Measuring every factory name costs far more than the rest of a refresh, which runs
    // after every edit; the names change only with the list.
    if (listChanged)
    {
        slot.measured = true;
        const int previous = slot.widestName;
        int widest = slot.idealWidth (fromUtf8 (now.defaultName), {});
        // The slot is sized for the default and the longest factory name, so stepping through
        // those does not shift its neighbours. User preset names are not measured.
        for (const auto& entry : now.factory)
            widest = std::max (widest, slot.idealWidth (fromUtf8 (entry.name), fromUtf8 (now.detail)));
        slot.widestName = widest;
        slot.resized();
        slot.repaint();
        // The whole strip is laid out again only if the slot's width has really changed.
        if (widest != previous)
            chrome.resized();
    }
    else
    {
        // The current name may have another width even when the list is the same, so the inside of
        // the slot is still laid out.
        slot.resized();
        slot.repaint();
    }
}

void Header::stepPreset (int direction)
{
    // The step starts from input read at this moment, and it needs both hooks: one to find the
    // neighbour, the other to choose it.
    if (presets.input && presets.choose)
        presets.choose (velmora::appkit::presetmenu::step (presets.input(), direction));
    refresh();
}

// Shows a menu made by the caller under the settings button. A dismissed menu is reported too, as
// 0, so `result` has to cope with that.
void Header::showGearMenu (juce::PopupMenu menu, std::function<void (int)> result)
{
    menu.setLookAndFeel (&chrome.menuLook());
    menu.showMenuAsync (menuOptions (settingsButton),
                        [header = SafePointer<Header> (this), result = std::move (result)] (int id)
                        {
                            if (header != nullptr && result)
                                result (id);
                        });
}

void Header::setFullScreenState (bool inFullScreen)
{
    // The editor's timer calls this on its ticks, so an unchanged state returns before any layout
    // is done.
    if (! hasFullScreenButton || inFullScreen == fullScreenShown)
        return;
    fullScreenShown = inFullScreen;
    chrome.setSlot (3, inFullScreen ? &leaveFullScreenButton : &enterFullScreenButton, 30);
    chrome.resized();
}

// Describes the menu as plain items without showing anything. The ids given here are the ones
// presetMenuResult decodes, so the two must change together.
std::vector<Item> Header::presetMenuItems (const Input& input)
{
    std::vector<Item> items;
    if (! input.noneName.empty())
        items.push_back (sectionHeader (input.noneName));
    items.emplace_back (defaultId, input.defaultName, true, input.currentKind == Step::defaultSetting);
    items.push_back (separator());

    items.push_back (sectionHeader ("Factory"));
    for (size_t s = 0; s < input.styles.size(); ++s)
    {
        std::vector<Item> presetsOfStyle;
        // The id holds the index in the whole factory list, not the place within the style, so the
        // result needs no knowledge of styles. An entry whose style matches no index in `styles`
        // is not listed.
        for (size_t j = 0; j < input.factory.size(); ++j)
            if (input.factory[j].style == (int) s)
                presetsOfStyle.emplace_back (factoryBase + (int) j, input.factory[j].name, true,
                                             input.currentKind == Step::factoryPreset
                                                 && input.currentFactory == (int) j);
        items.push_back (submenu (input.styles[s], std::move (presetsOfStyle)));
    }
    if (input.styles.empty())
        items.emplace_back (-1, "(none yet)", false, false);
    items.push_back (separator());

    std::vector<Item> userPresets;
    // The current user preset is found by its name, not by an index.
    for (size_t i = 0; i < input.user.size(); ++i)
        userPresets.emplace_back (userBase + (int) i, input.user[i], true,
                                  input.currentKind == Step::userPreset
                                      && input.currentName == input.user[i]);
    // The placeholder is disabled, so its id of -1 cannot be picked.
    if (input.user.empty())
        userPresets.emplace_back (-1, "(none saved yet)", false, false);
    items.push_back (submenu ("User", std::move (userPresets)));
    items.push_back (separator());

    // A kind of 0 stands for no current preset: Revert and Delete are then listed without a name
    // and disabled.
    const bool chosen = input.currentKind != 0;
    const bool isUserPreset =
        std::find (input.user.begin(), input.user.end(), input.currentName) != input.user.end();
    // Can be picked only once the preset has been modified.
    if (chosen)
        items.emplace_back (revertId, "Revert to " + quoted (input.currentName), input.modified, false);
    else
        items.emplace_back (revertId, "Revert", false, false);
    items.emplace_back (saveId, "Save as...", true, false);
    // A matching name alone is not enough: a factory preset that shares its name with a user
    // preset must not offer to delete the latter.
    if (chosen)
        items.emplace_back (removeId, "Delete " + quoted (input.currentName),
                            isUserPreset && input.currentKind != Step::defaultSetting
                                && input.currentKind != Step::factoryPreset,
                            false);
    else
        items.emplace_back (removeId, "Delete", false, false);
    items.emplace_back (folderId, "Show the presets folder", true, false);
    return items;
}

// Builds submenus by calling itself on the children, giving each of them the same look.
juce::PopupMenu Header::menuFrom (const std::vector<Item>& items)
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&chrome.menuLook());
    for (const auto& item : items)
    {
        const auto text = fromUtf8 (item.text);
        switch (item.kind)
        {
            case Item::submenu:
                // The result id 0 keeps the submenu's own row from being a choice; only its
                // children are.
                menu.addSubMenu (text, menuFrom (item.children), item.enabled, nullptr, item.ticked, 0);
                break;
            case Item::separator:
                menu.addSeparator();
                break;
            case Item::sectionHeader:
                menu.addSectionHeader (text);
                break;
            default:
                menu.addItem (item.id, text, item.enabled, item.ticked);
                break;
        }
    }
    return menu;
}

// For register B of four, the ids 1, 3 and 4 copy it to A, C and D. The ids are target + 1, so the
// count of registers must stay below 100 to keep clear of copyPlayingId.
juce::PopupMenu Header::registerMenu (int index)
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&chrome.menuLook());
    menu.addSectionHeader ("Register " + letterOf (index));
    for (int i = 0; i < history.registerCount(); ++i)
        if (i != index)
            menu.addItem (i + 1, "Copy to " + letterOf (i), true, false);
    // Left out for the active register, which would only be copied onto itself.
    if (index != history.activeRegister())
        menu.addItem (copyPlayingId, "Copy the one playing here", true, false);
    return menu;
}

void Header::presetMenuResult (int result)
{
    // JUCE reports 0 when the menu is dismissed; nothing has changed, so there is no refresh
    // either.
    if (result == 0)
        return;
    const auto run = [] (const std::function<void()>& hook)
    {
        if (hook)
            hook();
    };
    const auto choose = [this] (Step s)
    {
        if (presets.choose)
            presets.choose (s);
    };
    // The user range is tested before the factory range, because every user id is also above
    // factoryBase. The base is subtracted to get the list index back.
    if (result == defaultId)
        choose ({ Step::defaultSetting, -1 });
    else if (result == saveId)
        run (presets.save);
    else if (result == removeId)
        run (presets.remove);
    else if (result == folderId)
        run (presets.showFolder);
    else if (result == revertId)
        run (presets.revert);
    else if (result >= userBase)
        choose ({ Step::userPreset, result - userBase });
    else if (result >= factoryBase)
        choose ({ Step::factoryPreset, result - factoryBase });
    refresh();
}

// The direction depends on the row: "Copy the one playing here" copies the active register into
// `index`, while the others copy out of it. Result 3 on register B copies index 1 to index 2.
void Header::registerMenuResult (int index, int result)
{
    if (result == 0)
        return;
    if (result == copyPlayingId)
        history.copy (history.activeRegister(), index);
    else
        history.copy (index, result - 1);
    refresh();
}

// Leaves the answer to the chrome, in its own coordinates, so a point the chrome does not claim is
// not claimed by the header.
bool Header::hitTest (int x, int y) { return chrome.hitTest (x - chrome.getX(), y - chrome.getY()); }

void Header::resized() { chrome.setBounds (getLocalBounds()); }

void Header::showPresetMenuAt (juce::Component& at)
{
    if (! presets.input)
        return;
    // The input is read as the menu opens, so its ticks and enabled rows match the presets at that
    // moment.
    menuFrom (presetMenuItems (presets.input()))
        .showMenuAsync (menuOptions (at),
                        [header = SafePointer<Header> (this)] (int result)
                        {
                            if (header != nullptr)
                                header->presetMenuResult (result);
                        });
}

void Header::showRegisterMenu (int index)
{
    auto& compare = chrome.compareCell();
    // An index without a button, such as a negative one, opens the menu at the compare cell as a
    // whole.
    juce::Component& at = index >= 0 && index < compare.registerCount()
                              ? static_cast<juce::Component&> (compare.registerButton (index))
                              : static_cast<juce::Component&> (compare);
    registerMenu (index).showMenuAsync (menuOptions (at),
                                        [header = SafePointer<Header> (this), index] (int result)
                                        {
                                            // The header can be destroyed while the menu is open;
                                            // the result is then dropped.
                                            if (header != nullptr)
                                                header->registerMenuResult (index, result);
                                        });
}

juce::PopupMenu::Options Header::menuOptions (juce::Component& target) const
{
    return juce::PopupMenu::Options().withTargetComponent (&target);
}
} // namespace ravik::app
