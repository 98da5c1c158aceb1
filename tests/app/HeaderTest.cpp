// The editor's header bar: its menus and their results, the registers and the preset slot it
// keeps in line with the history and the preset snapshot, its tooltips and where clicks go.
#include "appkit/ChromeTestSupport.h"

#include "app/Header.h"
#include "panel/CabPicker.h"
#include "state/Resources.h"
#include "support/MessagePump.h"
#include "support/WindowManagerAtoms.h"

#include <cmath>

using ravik::app::Header;
using velmora::appkit::CompareHistory;
using velmora::appkit::presetmenu::FactoryEntry;
using velmora::appkit::presetmenu::Input;
using velmora::appkit::presetmenu::Item;
using velmora::appkit::presetmenu::Step;

namespace
{
// Google Test takes ownership of both environments and sets them up in the order they are
// registered, before the first test, then tears them down in reverse. The window manager atoms are
// therefore in place before JUCE's GUI starts. The pointers are kept so that the registration runs
// as a namespace-scope initialiser.
const auto* const atoms = ::testing::AddGlobalTestEnvironment(new tessaly::test::WindowManagerAtoms);
const auto* const gui = ::testing::AddGlobalTestEnvironment(new chrometest::JuceGui);

// Bits that say which preset hooks a Rig installs. They combine with |, so inputHook | otherHooks
// is 5 and leaves choose unset, which lets a test see how the header copes without it.
enum Hooks : unsigned
{
    inputHook = 1,
    chooseHook = 2,
    otherHooks = 4, // save, remove, revert, showFolder
    allHooks = 7,
};

// The returned config holds a reference to `settings`, so the file must outlive both the config
// and the checker built from it. Rig ensures this by declaring settings before checker.
velmora::appkit::UpdateChecker::Config checkerConfig(juce::PropertiesFile& settings)
{
    auto config = velmora::appkit::UpdateChecker::configFor("0.6.3");
    config.settings = [&settings] { return &settings; };
    return config;
}

// A header over a real compare history whose live state is one tree with a "gain", and
// preset hooks that record what they were asked.
struct Rig
{
    // The order of the members matters. Each is built from those above it, and destruction runs
    // backwards: the header goes before the history and checker it was given, and the settings are
    // closed before the temporary file is deleted.
    juce::TemporaryFile temp{".settings"};
    juce::PropertiesFile settings{temp.getFile(), {}};
    velmora::appkit::UpdateChecker checker{checkerConfig(settings)};
    // The gain starts at 1, which is the "live=1" in the expected register strings.
    juce::ValueTree live{"Setting", {{"gain", 1}}};
    // A ValueTree is a shared reference, so both callbacks copy. Without createCopy, a later
    // setGain would also change a state the history had already stored, and the register checks
    // would compare a tree with itself.
    CompareHistory history{CompareHistory::Mode::perRegister,
                           [this] { return live.createCopy(); },
                           [this](const juce::ValueTree& t) { live = t.createCopy(); },
                           {4, 64, 12}};
    // What the input hook returns. Changing it does nothing to the header by itself; the header
    // sees the new value the next time it calls the hook, usually through refresh().
    Input input;
    // Counts reads of the snapshot. The tests use the difference between two readings to tell
    // whether a refresh took place, and that there was just one.
    int inputCalls = 0;
    // The hooks called so far, in order, as text such as "save" or "choose 2 4".
    std::vector<std::string> calls;
    std::unique_ptr<Header> header;

    // Hooks whose bit is clear stay unset in Presets. fullScreen is passed on to the toolbar; with
    // false the header shows no full-screen button in either state.
    explicit Rig(unsigned hooks = allHooks, bool fullScreen = true)
    {
        Header::Presets presets;
        // A factory for hooks: the inner lambda keeps its own copy of `what`, since it is called
        // long after record has returned.
        auto record = [this](std::string what) { return [this, what] { calls.push_back(what); }; };
        if (hooks & inputHook)
            presets.input = [this]
            {
                ++inputCalls;
                return input;
            };
        // Writes down the kind and the index, so factory preset 4 gives "choose 2 4" and the
        // Default gives "choose 1 -1". The input is left as it was, so a choice made here does not
        // move the current preset.
        if (hooks & chooseHook)
            presets.choose = [this](const Step& s)
            { calls.push_back("choose " + std::to_string(s.kind) + " " + std::to_string(s.index)); };
        if (hooks & otherHooks)
        {
            presets.save = record("save");
            presets.remove = record("remove");
            presets.revert = record("revert");
            presets.showFolder = record("folder");
        }
        // The hooks may already run while the header is built, so tests that count reads take
        // their starting value of inputCalls after the Rig exists.
        header = std::make_unique<Header>(history, std::move(presets),
                                          Header::Toolbar{checker, "Standalone", fullScreen});
        // Positions are checked against this size: the plate fills the 50 px height and the
        // buttons are placed from the right edge at 960.
        header->setBounds(0, 0, 960, 50);
    }

    // This and the two shortcuts below go through `header`, so they must not be called once a test
    // has reset it.
    velmora::appkit::chrome::ProductHeader& chrome() { return header->productHeader(); }
    velmora::appkit::chrome::PresetSlotCell& slot() { return chrome().presetSlotCell(); }
    velmora::appkit::chrome::CompareCell& compare() { return chrome().compareCell(); }

    // Edits the live tree directly, with no undo manager and no word to the history. The history
    // picks the new value up when it next captures the live state, for example on a tick or when
    // another register is selected.
    void setGain(int gain) { live.setProperty("gain", gain, nullptr); }
    // The index of the lit register button, -1 if none is lit and -2 if several are. Once -2 is
    // reached it stays, because just -1 can be replaced by an index.
    int activeShown()
    {
        int shown = -1;
        for (int i = 0; i < compare().registerCount(); ++i)
            if (compare().registerButton(i).getToggleState())
                shown = shown == -1 ? i : -2; // two lit buttons would be a fault of its own
        return shown;
    }
};

// Two styles, factory presets listed out of style order (one with a style that does not
// exist), two user presets; the longest name is a factory one.
Input library()
{
    Input in;
    in.styles = {"Clean", "Crunch"};
    // A preset's menu id is 100 plus its index here, whatever its place in the menu: Stack is 100,
    // Glass 101, Plexi 102 and the long one 104. Stray would be 103, but style 7 has no submenu,
    // so that id is missing from the expected menus.
    in.factory = {{1, "Stack"}, {0, "Glass"}, {1, "Plexi"}, {7, "Stray"}, {0, "Glassy Twin Reverb On Ten"}};
    // User presets get 100000 plus their index, so Mine is 100000 and Lead 100001.
    in.user = {"Mine", "Lead"};
    in.noneName = "Guitar Presets";
    in.defaultName = "Default Guitar Preset";
    return in;
}

// Takes the input by value and returns the changed copy. Kind 1 is the Default, 2 a factory preset
// and 3 a user preset; `factory` is an index into in.factory, and the callers pass -1 for the
// other kinds.
Input chosen(Input in, int kind, int factory, std::string name, bool modified)
{
    in.currentKind = kind;
    in.currentFactory = factory;
    in.currentName = std::move(name);
    in.modified = modified;
    return in;
}

// One line per entry: "# header", "---", "id text", "> submenu" (children indented), with
// " off" for a disabled entry and " *" for a ticked one.
std::string flags(bool enabled, bool ticked)
{
    // The order is fixed, " off" before " *", since the tests compare whole strings.
    return std::string(enabled ? "" : " off") + (ticked ? " *" : "");
}

// Renders the header's own item list. A submenu's children follow its line with two more spaces of
// indent, by recursion, so nesting shows up in the comparison. The id of a submenu is not written
// out.
std::string describe(const std::vector<Item>& items, const std::string& indent = "")
{
    std::string out;
    for (const auto& item : items)
    {
        if (item.kind == Item::sectionHeader)
            out += indent + "# " + item.text + "\n";
        else if (item.kind == Item::separator)
            out += indent + "---\n";
        else if (item.kind == Item::submenu)
            out += indent + "> " + item.text + flags(item.enabled, item.ticked) + "\n" +
                   describe(item.children, indent + "  ");
        else
            out +=
                indent + std::to_string(item.id) + " " + item.text + flags(item.enabled, item.ticked) + "\n";
    }
    return out;
}

// Writes a JUCE menu in the same format as the overload above, so one expected string can check
// both the item list and the popup menu built from it.
std::string describe(const juce::PopupMenu& menu, const std::string& indent = "")
{
    std::string out;
    // The iterator starts before the first item, so next() has to succeed before getItem() may be
    // called.
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        const auto text = item.text.toStdString();
        if (item.isSectionHeader)
            out += indent + "# " + text + "\n";
        else if (item.isSeparator)
            out += indent + "---\n";
        else if (item.subMenu != nullptr)
            out += indent + "> " + text + flags(item.isEnabled, item.isTicked) + "\n" +
                   describe(*item.subMenu, indent + "  ");
        else
            out += indent + std::to_string(item.itemID) + " " + text + flags(item.isEnabled, item.isTicked) +
                   "\n";
    }
    return out;
}

// The register states as saved: "live=1 A=- B=2 C=- D=-" (the active register's slot is
// always empty, since the live state stands for it).
std::string registers(Rig& rig)
{
    // Reads the registers through save(), so it shows what would be stored and not what the
    // buttons display. A child of "Snaps" carries its register's index in "i" and, if the register
    // holds something, the state as its first child; without one it is written as "-".
    const auto workspace = rig.history.save();
    std::string out = "live=" + rig.live["gain"].toString().toStdString();
    for (const auto& snap : workspace.getChildWithName("Snaps"))
    {
        // The letter comes from the stored index and not from the position in the loop: 0 is A, 3
        // is D.
        const int i = snap["i"];
        out += std::string(" ") + (char)('A' + i) + "=" +
               (snap.getNumChildren() > 0 ? snap.getChild(0)["gain"].toString().toStdString() : "-");
    }
    return out;
}

// Finds an open menu without knowing its type: a popup is a window on the JUCE desktop, and the
// address of its look tells it from other windows. Returns nullptr if no window uses this look.
const juce::Component* menuWindowWithLook(juce::LookAndFeel& look)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent(i); &c->getLookAndFeel() == &look)
            return c;
    return nullptr;
}
} // namespace

// Checks each snapshot twice against one text: first the items, then the popup menu that menuFrom
// makes of them, so a flag, id or level lost in the conversion shows up as well.
TEST(HeaderPresetMenu, EntriesFollowTheChoice)
{
    // Pieces of the library's menu that the later cases share; the first two spell it out.
    const std::string top = "# Guitar Presets\n";
    // The factory section for library(). Callers put the tick into the arguments, as in "Clean *".
    // Styles come in the order of in.styles and presets are grouped under them in list order, so
    // Glass (101) is above Stack (100).
    const auto factory = [](std::string clean, std::string glass, std::string crunch, std::string plexi)
    {
        return "---\n# Factory\n> " + clean + "\n  " + glass + "\n  104 Glassy Twin Reverb On Ten\n> " +
               crunch + "\n  100 Stack\n  " + plexi + "\n---\n";
    };
    const std::string users = "> User\n  100000 Mine\n  100001 Lead\n---\n";
    // The four closing commands. The revert and remove lines are passed in whole, because their
    // wording and their state depend on the current preset.
    const auto ends = [](std::string revert, std::string remove)
    { return revert + "\n2 Save as...\n" + remove + "\n4 Show the presets folder\n"; };
    struct Case
    {
        const char* name;
        Input input;
        std::string menu;
    };
    // The rules behind these cases: empty lists show a disabled entry with id -1; a chosen preset
    // ticks both its own entry and the submenu around it; Revert is enabled when the preset is
    // modified; Delete is enabled only for a user preset that is still listed, so "Gone" can be
    // reverted but not deleted.
    const Case cases[] = {
        {"nothing listed, nothing chosen", Input{},
         "1 Default\n"
         "---\n"
         "# Factory\n"
         "-1 (none yet) off\n"
         "---\n"
         "> User\n"
         "  -1 (none saved yet) off\n"
         "---\n"
         "5 Revert off\n"
         "2 Save as...\n"
         "3 Delete off\n"
         "4 Show the presets folder\n"},
        {"modified factory preset", chosen(library(), 2, 2, "Plexi", true),
         "# Guitar Presets\n"
         "1 Default Guitar Preset\n"
         "---\n"
         "# Factory\n"
         "> Clean\n"
         "  101 Glass\n"
         "  104 Glassy Twin Reverb On Ten\n"
         "> Crunch *\n"
         "  100 Stack\n"
         "  102 Plexi *\n"
         "---\n"
         "> User\n"
         "  100000 Mine\n"
         "  100001 Lead\n"
         "---\n"
         "5 Revert to \"Plexi\"\n"
         "2 Save as...\n"
         "3 Delete \"Plexi\" off\n"
         "4 Show the presets folder\n"},
        {"unmodified factory preset named like a user preset", chosen(library(), 2, 1, "Mine", false),
         top + "1 Default Guitar Preset\n" + factory("Clean *", "101 Glass *", "Crunch", "102 Plexi") +
             users + ends("5 Revert to \"Mine\" off", "3 Delete \"Mine\" off")},
        {"modified Default with a user preset of the same name",
         []
         {
             // The tick goes by kind and not by name. The Default is current here, so the user
             // preset with the same name is neither ticked nor offered for deletion.
             auto in = chosen(library(), 1, -1, "Default Guitar Preset", true);
             in.user = {"Default Guitar Preset"};
             return in;
         }(),
         top + "1 Default Guitar Preset *\n" + factory("Clean", "101 Glass", "Crunch", "102 Plexi") +
             "> User\n  100000 Default Guitar Preset\n---\n" +
             ends("5 Revert to \"Default Guitar Preset\"", "3 Delete \"Default Guitar Preset\" off")},
        {"user preset, no styles",
         []
         {
             // The factory presets are still in the input, but with no styles there is no submenu
             // to hold them, so the section reads as empty.
             auto in = chosen(library(), 3, -1, "Lead", false);
             in.styles.clear();
             return in;
         }(),
         top +
             "1 Default Guitar Preset\n---\n# Factory\n-1 (none yet) off\n---\n"
             "> User *\n  100000 Mine\n  100001 Lead *\n---\n" +
             ends("5 Revert to \"Lead\" off", "3 Delete \"Lead\"")},
        {"user preset no longer listed", chosen(library(), 3, -1, "Gone", true),
         top + "1 Default Guitar Preset\n" + factory("Clean", "101 Glass", "Crunch", "102 Plexi") + users +
             ends("5 Revert to \"Gone\"", "3 Delete \"Gone\" off")},
    };
    Rig rig;
    for (const auto& c : cases)
    {
        // A static call that works from the snapshot alone; the rig is needed just for menuFrom.
        const auto items = Header::presetMenuItems(c.input);
        EXPECT_EQ(describe(items), c.menu) << c.name;
        EXPECT_EQ(describe(rig.header->menuFrom(items)), c.menu) << c.name << ": the popup menu made of them";
    }
}

TEST(HeaderPresetMenu, ResultsCallTheirHookAndRefresh)
{
    struct Case
    {
        int result;
        const char* call; // empty: no call
        bool refreshes;
    };
    // How a menu id is read back: 1 to 5 are fixed commands, 100 to 99999 are factory presets and
    // ids from 100000 on are user presets. So 151 is factory index 51, 99999 is the last factory
    // index 99899, and 100000 is user index 0. The rig lists no presets, which shows that the
    // index is passed on without a look at the list. 0 is JUCE's result for a dismissed menu.
    const Case cases[] = {
        {0, "", false},
        {1, "choose 1 -1", true},
        {2, "save", true},
        {3, "remove", true},
        {4, "folder", true},
        {5, "revert", true},
        {100, "choose 2 0", true},
        {151, "choose 2 51", true},
        {99999, "choose 2 99899", true},
        {100000, "choose 3 0", true},
        {100007, "choose 3 7", true},
    };
    // The second round keeps the input hook alone. An unset hook must be skipped quietly, while
    // the refresh still has to happen and can still be counted.
    for (const bool withHooks : {true, false})
        for (const auto& c : cases)
        {
            Rig rig(withHooks ? allHooks : inputHook);
            const int before = rig.inputCalls;
            rig.header->presetMenuResult(c.result);
            const std::vector<std::string> expected =
                withHooks && *c.call != 0 ? std::vector<std::string>{c.call} : std::vector<std::string>{};
            EXPECT_EQ(rig.calls, expected) << c.result << (withHooks ? "" : " without hooks");
            // The exact difference matters: a second refresh for the same result would fail here
            // too.
            EXPECT_EQ(rig.inputCalls - before, c.refreshes ? 1 : 0) << c.result << " refreshes";
        }
}

TEST(HeaderRegisterMenu, OffersCopiesAndCopiesWhereItSays)
{
    Rig rig;
    // Register B holds gain 2, A (active) plays gain 1.
    rig.history.select(1);
    // The edit belongs to B, which is active at this point. It is stored there when select(0)
    // leaves B, and A's gain of 1 then returns to the live state.
    rig.setGain(2);
    rig.history.select(0);
    // The menu checks and the copy at the end of the test start from this state, so the test stops
    // here if it is not reached.
    ASSERT_EQ(registers(rig), "live=1 A=- B=2 C=- D=-");

    EXPECT_EQ(describe(rig.header->registerMenu(0)), "# Register A\n"
                                                     "2 Copy to B\n"
                                                     "3 Copy to C\n"
                                                     "4 Copy to D\n")
        << "the active register's menu has nothing to fetch";
    // Ids 1 to 4 are the target register's index plus one, and the menu's own register is left
    // out. Id 100 copies the other way, from the active register into this one, so it is offered
    // only in the menu of a register that is not playing.
    EXPECT_EQ(describe(rig.header->registerMenu(2)), "# Register C\n"
                                                     "1 Copy to A\n"
                                                     "2 Copy to B\n"
                                                     "4 Copy to D\n"
                                                     "100 Copy the one playing here\n");

    struct Case
    {
        const char* name;
        int index, result;
        const char* after;
        bool refreshes;
    };
    // Result 3 from A's menu means target index 2, so C takes A's live gain of 1. Copying B onto
    // the active A changes the live state to 2, while A's slot stays empty. Copying the empty C
    // leaves D empty but still counts as a refresh; a dismissed menu does neither.
    const Case cases[] = {
        {"A's menu, copy to C", 0, 3, "live=1 A=- B=2 C=1 D=-", true},
        {"B's menu, copy to D", 1, 4, "live=1 A=- B=2 C=- D=2", true},
        {"C's menu, the one playing", 2, 100, "live=1 A=- B=2 C=1 D=-", true},
        {"B's menu, copy to the active A", 1, 1, "live=2 A=- B=2 C=- D=-", true},
        {"C's menu, copy the empty C to D", 2, 4, "live=1 A=- B=2 C=- D=-", true},
        {"dismissed", 3, 0, "live=1 A=- B=2 C=- D=-", false},
    };
    for (const auto& c : cases)
    {
        // A new rig for each case, since a copy changes the registers the next case would start
        // from.
        Rig each;
        each.history.select(1);
        each.setGain(2);
        each.history.select(0);
        // The selections above went straight to the history. This brings the header up to date, so
        // that the count below covers registerMenuResult alone.
        each.header->refresh();
        const int before = each.inputCalls;
        each.header->registerMenuResult(c.index, c.result);
        EXPECT_EQ(registers(each), c.after) << c.name;
        EXPECT_EQ(each.inputCalls - before, c.refreshes ? 1 : 0) << c.name;
    }

    // Uses the first rig, still at live=1 and B=2: the copy replaces A's gain of 1, which must
    // remain reachable by undo. The button shows this without a refresh() here because
    // registerMenuResult refreshes by itself.
    rig.header->registerMenuResult(1, 1);
    EXPECT_TRUE(rig.compare().registerButton(0).showsHistory())
        << "the overwritten live state is an undo entry";
}

TEST(HeaderMenus, ShowWithTheMenuLookAndAnswerOnlyALivingHeader)
{
    using tessaly::test::pumpFor;
    using tessaly::test::pumpUntil;
    juce::PopupMenu zoom;
    zoom.addItem(1, "100%");

    {
        Rig rig;
        // No menu result has this value, so it tells "not answered yet" from the 0 of a dismissed
        // menu.
        int got = -5;
        rig.header->showGearMenu(zoom, [&](int r) { got = r; });
        EXPECT_NE(menuWindowWithLook(rig.chrome().menuLook()), nullptr) << "the gear menu";
        EXPECT_TRUE(juce::PopupMenu::dismissAllActiveMenus());
        // The answer arrives through the message loop after the menu has closed, so the test pumps
        // messages until it does, for 3000 ms at most.
        EXPECT_TRUE(pumpUntil([&] { return got != -5; }, 3000));
        EXPECT_EQ(got, 0) << "a dismissed menu still answers the editor";
    }
    {
        Rig rig;
        int calls = 0;
        rig.header->showGearMenu(zoom, [&](int) { ++calls; });
        // The menu is still open when the header goes, and its late answer must not reach the
        // callback. Pumping for 200 ms gives such an answer time to show up before the count is
        // checked.
        rig.header.reset();
        juce::PopupMenu::dismissAllActiveMenus();
        pumpFor(200);
        EXPECT_EQ(calls, 0) << "the header is gone";
    }
    {
        Rig rig;
        rig.input = chosen(library(), 2, 0, "Stack", false);
        // Taken after the input is set and before the click, so that opening the menu accounts for
        // the one read expected below.
        const int before = rig.inputCalls;
        chrometest::click(rig.slot().nameItem());
        EXPECT_NE(menuWindowWithLook(rig.chrome().menuLook()), nullptr) << "the preset menu";
        EXPECT_EQ(rig.inputCalls - before, 1) << "the menu reads the snapshot once";
        EXPECT_TRUE(juce::PopupMenu::dismissAllActiveMenus());
        pumpFor(200);
        EXPECT_EQ(rig.inputCalls - before, 1) << "dismissing it does not refresh";
        EXPECT_TRUE(rig.calls.empty());
    }
    {
        Rig rig;
        auto& c = rig.compare().registerButton(2);
        const auto centre = c.getLocalBounds().toFloat().getCentre();
        // Calls mouseDown directly, as the right button's press is what opens the register menu.
        c.mouseDown(chrometest::mouseAt(c, centre, centre, juce::ModifierKeys::rightButtonModifier));
        EXPECT_NE(menuWindowWithLook(rig.chrome().menuLook()), nullptr) << "the register menu";
        EXPECT_TRUE(juce::PopupMenu::dismissAllActiveMenus());
        pumpFor(100);
        EXPECT_EQ(rig.history.activeRegister(), 0) << "a right click does not select";
    }
}

// The header is 50 px high across the whole width, but the bar covers just its rows 0 to 33; only
// the plate hangs down to row 49. In the area beside the plate the header must decline the hit, or
// it would block the panel underneath.
TEST(Header, ClicksBelowTheBarBesideThePlateReachThePanel)
{
    Rig rig;
    juce::Component editor, panel;
    editor.setSize(960, 530);
    // getComponentAt finds nothing in an invisible component, so the editor has to be visible even
    // though it has no window.
    editor.setVisible(true);
    panel.setBounds(0, 0, 960, 530);
    editor.addAndMakeVisible(panel);
    // Added after the panel and therefore above it. Wherever hitTest returns false, JUCE goes on
    // to the panel.
    editor.addAndMakeVisible(*rig.header);
    const auto plate = rig.chrome().plate().getBounds();
    ASSERT_EQ(plate.getHeight(), 50);

    struct Case
    {
        const char* name;
        int x, y;
        bool header;
    };
    // Pairs on either side of the edge: row 33 belongs to the header and row 34 to the panel. The
    // points near the plate are taken from its bounds, because its width is not fixed here.
    const Case cases[] = {
        {"the bar", 500, 10, true},
        {"the bar's last row", 500, 33, true},
        {"just below the bar", 500, 34, false},
        {"40 px down beside the plate", plate.getRight() + 60, 40, false},
        {"40 px down at the far right", 955, 40, false},
        {"the hanging plate", plate.getX() + 10, 45, true},
        {"the plate's last row", plate.getRight() - 50, 49, true},
    };
    for (const auto& c : cases)
    {
        auto* at = editor.getComponentAt(c.x, c.y);
        // The header sits at (0, 0) in the editor, so the same x and y serve for both components.
        EXPECT_EQ(rig.header->hitTest(c.x, c.y), c.header) << c.name;
        // A hit may land on the header itself or on one of its children, such as a button; both
        // count as the header.
        EXPECT_EQ(at == rig.header.get() || rig.header->isParentOf(at), c.header) << c.name;
        if (!c.header)
            EXPECT_EQ(at, &panel) << c.name;
    }
}

// Two steps are kept apart. Names are measured when something that feeds the width has changed,
// and the strip is laid out only if the measured width then differs. Each step is detected by
// planting a wrong value and seeing whether it is overwritten.
TEST(Header, RefreshMeasuresTheNamesOnlyWhenTheListChanges)
{
    struct Case
    {
        const char* name;
        std::function<void(Input&)> change;
        bool measures, laysOut;
    };
    // The widest name starts as "Glassy Twin Reverb On Ten". A shorter defaultName or "Jazz" is
    // measured but leaves the width alone, so nothing moves. Removing the last factory preset,
    // which is the widest, changes it. User names do not count, however long, and a new choice
    // does not either.
    const Case cases[] = {
        {"nothing", [](Input&) {}, false, false},
        {"the choice, modified and the user list",
         [](Input& in)
         {
             in = chosen(in, 3, -1, "A user preset with a name longer than any other", true);
             in.user.push_back(in.currentName);
         },
         false, false},
        {"a shorter defaultName", [](Input& in) { in.defaultName = "Default"; }, true, false},
        {"a factory preset's style", [](Input& in) { in.factory[0].style = 0; }, true, false},
        {"a short factory preset added",
         [](Input& in) {
             in.factory.push_back({0, "Jazz"});
         },
         true, false},
        {"a longer factory name",
         [](Input& in) { in.factory[1].name = "Glass Harmonica Through A Cranked Stack"; }, true, true},
        {"the longest factory preset removed", [](Input& in) { in.factory.pop_back(); }, true, true},
        {"the longest defaultName",
         [](Input& in) { in.defaultName = "Default Guitar Preset Of The Longest Description"; }, true, true},
        {"a detail", [](Input& in) { in.detail = "factory"; }, true, true},
    };
    // A place the layout would not give the stamp, so its return home proves a layout took place.
    const juce::Rectangle<int> moved{1, 1, 3, 3};
    for (const auto& c : cases)
    {
        // Measured: a width planted in the cell survives a refresh that does not measure.
        {
            Rig rig;
            rig.input = library();
            rig.header->refresh();
            // Planted after a first refresh, so the list is already known and the next refresh
            // measures again only for the change made by the case.
            rig.slot().widestName = 3;
            c.change(rig.input);
            rig.header->refresh();
            EXPECT_EQ(rig.slot().widestName != 3, c.measures) << c.name;
        }
        // Laid out: a slot component moved aside goes back only when the strip is laid out.
        {
            // A second rig, so that the planted width above cannot itself cause a layout here.
            Rig rig;
            rig.input = library();
            rig.header->refresh();
            const int widest = rig.slot().widestName;
            auto& stamp = rig.header->versionStamp();
            const auto home = stamp.getBounds();
            stamp.setBounds(moved);
            c.change(rig.input);
            rig.header->refresh();
            EXPECT_EQ(stamp.getBounds() == home, c.laysOut) << c.name;
            // The width must change in exactly the cases that lay the strip out.
            EXPECT_EQ(rig.slot().widestName != widest, c.laysOut) << c.name;
        }
    }
}

TEST(Header, RefreshShowsTheHistoryAndTheChosenName)
{
    Rig rig;
    rig.input = chosen(library(), 2, 4, "Glassy Twin Reverb On Ten", true);
    rig.input.detail = "factory";
    rig.header->refresh();
    // One reference serves the whole test: refresh() updates this button in place.
    auto& name = rig.slot().nameItem();
    EXPECT_EQ(name.getButtonText(), "Glassy Twin Reverb On Ten");
    EXPECT_EQ(name.detail, "factory");
    EXPECT_EQ(rig.slot().nameWidth, name.idealWidth() + 4);
    EXPECT_TRUE(rig.slot().input.modified) << "the cell draws its dot from the snapshot";
    EXPECT_EQ(rig.activeShown(), 0);
    EXPECT_FALSE(rig.compare().undoArrow().isEnabled());
    EXPECT_FALSE(rig.compare().redoArrow().isEnabled());

    rig.input = chosen(library(), 1, -1, "Default Guitar Preset", false);
    rig.input.detail = "factory";
    rig.header->refresh();
    EXPECT_EQ(name.detail, "") << "the Default has no detail";
    EXPECT_FALSE(rig.slot().input.modified);

    // An edit settles into an undo entry; the header's own buttons then act on the history.
    rig.setGain(5);
    for (int tick = 0; tick < 13; ++tick) // the first tick sees the change, twelve more settle it
        rig.history.tick();
    // The ticks went straight to the history, so the header has to be told. The clicks further
    // down need no such call, as the header refreshes itself after them.
    rig.header->refresh();
    EXPECT_TRUE(rig.compare().undoArrow().isEnabled());
    EXPECT_TRUE(rig.compare().registerButton(0).showsHistory());
    EXPECT_FALSE(rig.compare().registerButton(1).showsHistory());

    // C is empty, so selecting it keeps the gain of 5 playing. That is why C holds 5 in the
    // register string at the end of the test.
    chrometest::click(rig.compare().registerButton(2));
    EXPECT_EQ(rig.history.activeRegister(), 2);
    EXPECT_EQ(rig.activeShown(), 2);
    EXPECT_FALSE(rig.compare().undoArrow().isEnabled()) << "C has no history of its own";

    chrometest::click(rig.compare().registerButton(0));
    // Undo takes A from 5 back to 1. This was its one entry, so the history mark goes out while
    // redo becomes available.
    chrometest::click(rig.compare().undoArrow());
    EXPECT_EQ((int)rig.live["gain"], 1);
    EXPECT_TRUE(rig.compare().redoArrow().isEnabled());
    EXPECT_FALSE(rig.compare().registerButton(0).showsHistory());
    chrometest::click(rig.compare().redoArrow());
    EXPECT_EQ((int)rig.live["gain"], 5);

    // Calls the drop callback with source A (0) and target D (3), without acting out a drag. D
    // takes the live gain of 5 because A is active.
    rig.compare().callbacks.onCopy(0, 3);
    EXPECT_EQ(registers(rig), "live=5 A=- B=- C=5 D=5") << "a drop copies";
}

TEST(Header, StepPresetChoosesOnlyWithBothHooksAndAlwaysRefreshes)
{
    struct Case
    {
        const char* name;
        unsigned hooks;
        int direction;
        std::vector<std::string> calls;
    };
    // The steps follow menu order, not list order. From Glass, index 1, the next is the other
    // Clean preset, index 4, and the previous is the Default. If either hook is unset nothing is
    // chosen, as the step needs both the list and a way to choose.
    const Case cases[] = {
        {"next", allHooks, 1, {"choose 2 4"}},
        {"previous", allHooks, -1, {"choose 1 -1"}},
        {"no choose hook", inputHook | otherHooks, 1, {}},
        {"no input hook", chooseHook | otherHooks, 1, {}},
        {"no hooks", 0, -1, {}},
    };
    for (const auto& c : cases)
    {
        Rig rig(c.hooks);
        // Menu order: the Default, Glass, Glassy Twin Reverb On Ten (style 0), Stack, Plexi, Mine, Lead.
        rig.input = chosen(library(), 2, 1, "Glass", false);
        rig.header->refresh();
        rig.history.select(3); // behind the header's back: only a refresh shows it
        rig.header->stepPreset(c.direction);
        EXPECT_EQ(rig.calls, c.calls) << c.name;
        // The lit button is used as the sign of a refresh because reads of the input cannot be
        // counted when its hook is unset.
        EXPECT_EQ(rig.activeShown(), 3) << c.name << " refreshes";
    }

    Rig rig;
    rig.input = chosen(library(), 2, 1, "Glass", false);
    rig.header->refresh();
    // The choose hook records the step but leaves the input at Glass, so both arrows start from
    // there: index 4 for next, then the Default for previous, and not back to Glass.
    chrometest::click(rig.slot().nextArrow());
    chrometest::click(rig.slot().previousArrow());
    EXPECT_EQ(rig.calls, (std::vector<std::string>{"choose 2 4", "choose 1 -1"})) << "the slot's own arrows";
}

TEST(Header, FullScreenStateSwapsTheButtonOnlyOnAChange)
{
    {
        // A header built without full screen ignores the state altogether: it still reports false,
        // and neither button is ever added to the strip.
        Rig plugin(allHooks, false);
        plugin.header->setFullScreenState(true);
        EXPECT_FALSE(plugin.header->showsFullScreenState());
        EXPECT_EQ(plugin.header->fullScreenButton(false).getParentComponent(), nullptr);
        EXPECT_EQ(plugin.header->fullScreenButton(true).getParentComponent(), nullptr);
    }

    Rig rig;
    auto& enter = rig.header->fullScreenButton(false);
    auto& leave = rig.header->fullScreenButton(true);
    // Where the first button sits; the one that replaces it must land in exactly the same place.
    const auto place = enter.getBounds();
    ASSERT_EQ(enter.getParentComponent(), &rig.chrome());
    EXPECT_EQ(leave.getParentComponent(), nullptr);

    struct Call
    {
        bool state;
        bool shown;
        bool layout;
    };
    // The calls run in order on one header, so each row starts from the state the row above left.
    // Repeating the current state must not lay the strip out again.
    const Call calls[] = {
        {false, false, false}, // already shown
        {true, true, true},
        {true, true, false}, // already shown
        {false, false, true},
    };
    auto& stamp = rig.header->versionStamp();
    const auto home = stamp.getBounds();
    for (const auto& s : calls)
    {
        // Moved aside before each call; only a layout puts it back at home.
        stamp.setBounds(1, 1, 3, 3);
        rig.header->setFullScreenState(s.state);
        EXPECT_EQ(rig.header->showsFullScreenState(), s.shown) << s.state;
        EXPECT_EQ(stamp.getBounds() == home, s.layout) << s.state;
        // Just one of the two buttons is a child of the strip at a time; the other has no parent
        // at all and is not merely hidden.
        auto& in = s.shown ? leave : enter;
        auto& out = s.shown ? enter : leave;
        EXPECT_EQ(in.getParentComponent(), &rig.chrome()) << s.state;
        EXPECT_EQ(out.getParentComponent(), nullptr) << s.state;
        if (s.layout)
            EXPECT_EQ(in.getBounds(), place) << s.state;
    }
}

TEST(Header, Tooltips)
{
    Rig rig;
    auto& slot = rig.slot();
    auto& compare = rig.compare();
    // The key named in a register's tooltip is its index plus one, so register 3 reads "Register
    // D" and "4". The button for leaving full screen has its text from the start, although it is
    // not on the strip yet.
    const std::pair<juce::SettableTooltipClient*, juce::String> cases[] = {
        {&compare.registerButton(0),
         "Register A: a cabinet to compare (1 on the keyboard). Drag onto another "
         "register, or right-click, to copy it there."},
        {&compare.registerButton(3),
         "Register D: a cabinet to compare (4 on the keyboard). Drag onto another "
         "register, or right-click, to copy it there."},
        {&compare.undoArrow(), "Undo (ctrl + Z)"},
        {&compare.redoArrow(), "Redo (ctrl + shift + Z)"},
        {&slot.nameItem(), "The preset: click for Default, the factory's by style, yours, save and revert"},
        {&slot.previousArrow(), "The previous preset"},
        {&slot.nextArrow(), "The next preset"},
        {&rig.header->gearButton(), "Settings: the window's zoom"},
        {&rig.header->fullScreenButton(false), "Full screen"},
        {&rig.header->fullScreenButton(true), "Leave full screen"},
    };
    for (const auto& [client, text] : cases)
        EXPECT_EQ(client->getTooltip(), text);
    // The title is what JUCE gives to screen readers. These buttons show an icon, so it is the
    // only name they have there.
    EXPECT_EQ(rig.header->gearButton().getTitle(), "Settings");
    EXPECT_EQ(rig.header->fullScreenButton(true).getTitle(), "Leave full screen");
}

TEST(Header, BuildsTheStripFromTheLook)
{
    const auto theme = ravik::app::headerTheme();
    // The values are ARGB with alpha first: the hairline is 9778ff at alpha 0x3d, which is 61 of
    // 255.
    const std::pair<juce::Colour, juce::uint32> colours[] = {
        {theme.background, 0xff111119}, {theme.hairline, 0x3d9778ff}, {theme.accent, 0xffb9a6ff},
        {theme.hot, 0xffff8a3d},        {theme.text, 0xffece9f6},     {theme.dimText, 0xffa6a2bd},
        {theme.bright, 0xffffffff},
    };
    for (const auto& [colour, argb] : colours)
        EXPECT_EQ(colour.getARGB(), argb);
    // The theme leaves the typeface open. The one in chrome.theme() is set, as checked below, so
    // it is filled in while the strip is being built.
    EXPECT_EQ(theme.typeface, nullptr);

    Rig rig;
    auto& chrome = rig.chrome();
    auto& menus = chrome.menuLook();
    // Text, heading and highlighted text repeat the theme's text, dimText and bright colours; the
    // highlight is the hairline's colour with a higher alpha, 0x59.
    const std::pair<int, juce::uint32> menuColours[] = {
        {juce::PopupMenu::backgroundColourId, 0xff15151f},
        {juce::PopupMenu::textColourId, 0xffece9f6},
        {juce::PopupMenu::headerTextColourId, 0xffa6a2bd},
        {juce::PopupMenu::highlightedBackgroundColourId, 0x599778ff},
        {juce::PopupMenu::highlightedTextColourId, 0xffffffff},
    };
    for (const auto& [id, argb] : menuColours)
        EXPECT_EQ(menus.findColour(id).getARGB(), argb) << id;

    // The word beside the mark: in the brand typeface at the mark's maker size, wide enough
    // for its glyphs, following the plate, and transparent to clicks.
    const auto& label = rig.header->instrumentLabel();
    ASSERT_NE(chrome.theme().typeface, nullptr);
    EXPECT_EQ(label.typeface, chrome.theme().typeface);
    EXPECT_EQ(label.text, "Guitar");
    EXPECT_EQ(label.getTitle(), "Guitar");
    // Asks for the layout at the rig's height of 50, so the maker size compared below is the one
    // in use on this strip.
    const auto layout = chrome.brandMark().layoutFor(50);
    ASSERT_TRUE(layout.fits);
    EXPECT_FLOAT_EQ(label.height, layout.makerSize);
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(label.font(), "Guitar", 0, 0);
    // Measures the drawn glyphs independently of the label's own width.
    const float ink = glyphs.getBoundingBox(0, -1, true).getWidth();
    // With the next line this pins the width to the ink rounded up plus one pixel: ink of 40.3
    // needs a width of 42, since 41 is at least 40.3 and less than 41.3.
    EXPECT_GE((float)label.getWidth() - 1.0f, ink);
    EXPECT_LT((float)label.getWidth() - 1.0f, ink + 1.0f);
    EXPECT_EQ(label.getX(), chrome.plate().getRight() + 2);
    // Both start as true so that the check below can pass only if the call has written false into
    // them.
    bool selfClicks = true, childClicks = true;
    label.getInterceptsMouseClicks(selfClicks, childClicks);
    EXPECT_FALSE(selfClicks || childClicks);
    EXPECT_EQ(chrome.brandMark().getTitle(), "Guitar Tessaly");

    // The right-hand group: stamp, full-screen and settings buttons, from the right edge.
    auto& stamp = rig.header->versionStamp();
    auto& gear = rig.header->gearButton();
    auto& enter = rig.header->fullScreenButton(false);
    EXPECT_FLOAT_EQ(stamp.tracking, 0.06f);
    EXPECT_EQ(stamp.typeface, chrome.theme().typeface);
    EXPECT_EQ(stamp.getWidth(), juce::roundToInt(stamp.idealWidth()) + 15 - 4);
    // That is x = 924 and a right edge of 950. The next two checks chain leftwards from it with 10
    // px between neighbours, so the full-screen button ends at 914.
    EXPECT_EQ(gear.getBounds(), juce::Rectangle<int>(960 - 8 - 30 + 2, 4, 26, 26));
    EXPECT_EQ(enter.getRight() + 2 + 6 + 2, gear.getX());
    EXPECT_EQ(stamp.getRight() + 2 + 6 + 2, enter.getX());
    EXPECT_EQ(stamp.dimColour, theme.dimText);
    EXPECT_EQ(stamp.textColour, theme.text);
    EXPECT_EQ(stamp.hotColour, theme.hot);

    // The icons light up under the mouse; the buttons take no keyboard focus.
    for (auto* button : {&gear, &enter, &rig.header->fullScreenButton(true)})
    {
        EXPECT_FALSE(button->getWantsKeyboardFocus());
        EXPECT_EQ(button->iconColour, theme.dimText);
        for (const auto& [state, colour] : {std::pair{juce::Button::buttonOver, theme.text},
                                            std::pair{juce::Button::buttonDown, theme.text},
                                            std::pair{juce::Button::buttonNormal, theme.dimText}})
        {
            // Sets the state directly, with no mouse involved. Normal comes last, so it also
            // checks that the icon goes back to the dim colour.
            button->setState(state);
            EXPECT_EQ(button->iconColour, colour) << state;
        }
    }

    // The editor wires its hooks after the header is built.
    int about = 0, fullScreen = 0, settings = 0;
    chrometest::click(gear); // nothing wired yet: nothing happens
    // The hooks are public members that may be set at any time after construction, and the click
    // above shows that an unset one is harmless.
    rig.header->onAbout = [&] { ++about; };
    rig.header->onFullScreen = [&] { ++fullScreen; };
    rig.header->onSettings = [&] { ++settings; };
    chrometest::click(gear);
    chrometest::click(enter);
    rig.header->setFullScreenState(true); // an invisible button takes no clicks
    // Entering and leaving go through the same onFullScreen hook, so one click on each button
    // makes the count of 2 below.
    chrometest::click(rig.header->fullScreenButton(true));
    const auto centre = stamp.getLocalBounds().toFloat().getCentre();
    stamp.mouseUp(chrometest::mouseAt(stamp, centre, centre));
    EXPECT_EQ(about, 1);
    EXPECT_EQ(fullScreen, 2);
    EXPECT_EQ(settings, 1);
}

TEST(Header, TheMarkLosesItsPlate)
{
    // The pixel at (x, y) of a drawable with a square view box of side `box`, drawn at 64 x 64
    // in its own coordinates (drawWithin would fit its ink, which the plate changes).
    auto pixel = [](const juce::Drawable& d, float x, float y, float box)
    {
        // Cleared to transparent, so alpha 0 means that nothing was drawn at that point.
        juce::Image image(juce::Image::ARGB, 64, 64, true);
        {
            // The graphics context ends with this block, before the pixel is read, so that the
            // drawing has reached the image.
            juce::Graphics g(image);
            d.draw(g, 1.0f, juce::AffineTransform::scale(64.0f / box));
        }
        // Maps a view box point to a pixel: (512, 80) in a box of 1024 becomes pixel (32, 5).
        return image.getPixelAt((int)(x / box * 64), (int)(y / box * 64));
    };

    const auto mark = ravik::app::headerMark();
    ASSERT_NE(mark, nullptr);
    int size = 0;
    // The same mark with its plate still on. It proves that the probe point really lies on the
    // plate; without it, alpha 0 in the stripped mark could just mean a badly chosen point.
    const char* data = ravik::embeddedResource("mark_svg", size);
    const auto whole = juce::Drawable::createFromImageData(data, (size_t)size);
    ASSERT_NE(whole, nullptr);
    // (512, 80) lies on the plate only; (232, 416) on the speaker frame's stroke.
    EXPECT_EQ(pixel(*whole, 512, 80, 1024).getAlpha(), 255);
    EXPECT_EQ(pixel(*mark, 512, 80, 1024).getAlpha(), 0);
    EXPECT_EQ(pixel(*mark, 232, 416, 1024).getARGB(), 0xff9778ffu);

    // The common start of the test drawings, with a view box of 10 x 10 to match the box passed to
    // pixel().
    const std::string open =
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10" width="10" height="10">)";
    struct Case
    {
        const char* name;
        std::string svg;
        bool parses;
        juce::uint32 centre, corner; // at (5, 5) and (2, 2)
    };
    // With no plate, the circle is left alone: (2, 2) is about 4.24 from its centre and outside
    // the radius of 4, so it stays transparent. In the last case the blue rect goes, which
    // uncovers the red one inside the group at the corner, while the small green rect after it
    // stays at the centre.
    const Case cases[] = {
        {"not XML", "a mark", false, 0, 0},
        {"a document cut short", open + R"(<g><rect width="10" height="10" fill="#ff0000"/>)", false, 0, 0},
        {"XML but no SVG", "<html><rect/></html>", false, 0, 0},
        {"no plate", open + R"(<circle cx="5" cy="5" r="4" fill="#ff0000"/></svg>)", true, 0xffff0000, 0},
        {"only the first top-level rect goes",
         open +
             R"(<g><rect width="10" height="10" fill="#ff0000"/></g><rect width="10" height="10" fill="#0000ff"/>)" +
             R"(<rect x="4" y="4" width="2" height="2" fill="#00ff00"/></svg>)",
         true, 0xff00ff00, 0xffff0000}, // the nested rect stays
    };
    for (const auto& c : cases)
    {
        const auto d = ravik::app::markWithoutPlate(juce::String::fromUTF8(c.svg.c_str()));
        // A failed parse must give a null pointer. The cases that expect one end here, because
        // pixel() needs a drawable.
        ASSERT_EQ(d != nullptr, c.parses) << c.name;
        if (d == nullptr)
            continue;
        EXPECT_EQ(pixel(*d, 5, 5, 10).getARGB(), c.centre) << c.name;
        EXPECT_EQ(pixel(*d, 2, 2, 10).getARGB(), c.corner) << c.name;
    }
}
