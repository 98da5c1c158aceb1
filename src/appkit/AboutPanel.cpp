// The about panel: header, build-stamp table, edition and platform, the update row, the
// support row and the strip that shows the address under the mouse.
#include "appkit/VersionBadge.h"

#include "appkit/BrandAssets.h"
#include "appkit/BuildStamp.h"
#include "appkit/ChromeText.h"

#include <algorithm>
#include <cmath>

namespace velmora::appkit
{
namespace
{
// This height is counted per table row in three places that must agree: the panel's height in the
// constructor, the row bounds in resized() and the separator lines in paint().
constexpr int rowHeight = 18;
constexpr int copiedTickCount = 27; // about 1.1 s at 24 Hz
constexpr float pulseStep = 0.14f;  // one pulse in about 45 ticks
constexpr float twoPi = 6.2831855f;
// The word mark's logo sits this far into the mark; the panel never moves it.
constexpr int markLogoLeft = 47;

const juce::Colour dimText{0xff9a9aa4u};
const juce::Colour faintText{0xff6f6f79u};

// Doubles as a marker: privacyText() compares the configured note with this text, and equality
// means that the product has set no note of its own. The prompt below works the same way.
const char* const defaultUpdateNote = "Asks GitHub for the latest release. Nothing is sent to us.";
const char* const defaultSupportPrompt = "Like the app?";

// The table is both measured and shown in this font. The column widths come from
// textWidth(mono13(), ...), so a label or link with another font would no longer fit its column.
juce::Font mono13()
{
    return {juce::Font::getDefaultMonospacedFontName(), 13.0f, juce::Font::plain};
}
juce::Font plain(float height)
{
    return juce::Font(height, juce::Font::plain);
}
juce::Font bold(float height)
{
    return juce::Font(height, juce::Font::bold);
}

// The rest must bring its own leading slash, because one is added just between the host and the
// repository.
juce::String githubPage(const juce::String& repo, const juce::String& rest)
{
    return juce::String("https://") + UpdateHosts::githubWeb + "/" + repo + rest;
}

// One table row before it becomes components: its name, repository and the four stamp columns.
struct SourceRow
{
    juce::String name;
    juce::String repo;
    BuildStamp stamp;
};

// The order here is the column order everywhere: copyLines() pads by these indices, the
// constructor stores columnX and columnWidth by them, and the cells array in resized() lists its
// components in the same sequence.
std::array<juce::String, 5> columnsOf(const SourceRow& row)
{
    return {row.name, row.stamp.version, row.stamp.state, row.stamp.commit, row.stamp.time};
}

// Each row as one line of padded columns, for the clipboard.
juce::StringArray copyLines(const std::vector<SourceRow>& table)
{
    // Two passes: the first finds the longest text of each column, the second pads to that length
    // plus two spaces. With names of 3 and 7 characters, both are padded to 9, so the versions
    // start under one another.
    std::array<int, 5> longest{};
    for (const auto& row : table)
    {
        const auto columns = columnsOf(row);
        for (size_t c = 0; c < columns.size(); ++c)
            longest[c] = std::max(longest[c], columns[c].length());
    }
    juce::StringArray lines;
    for (const auto& row : table)
    {
        const auto columns = columnsOf(row);
        juce::String line;
        // State and commit are dropped from the lines when no row has a value for them; name and
        // version keep their place even when empty.
        for (size_t c = 0; c < 4; ++c)
            if (c < 2 || longest[c] > 0)
                line << columns[c].paddedRight(' ', longest[c] + 2);
        // The time comes last and needs no padding. When it is empty, trimEnd() takes away the
        // blanks that the column before it left behind.
        line << columns[4];
        lines.add(line.trimEnd());
    }
    return lines;
}

void paintMark(const VersionBadge::Painter& painter, juce::Graphics& g, float cx, float cy, float size)
{
    if (painter)
        painter(g, cx, cy, size);
    else
        paintBrandIcon(g, cx, cy, size);
}
} // namespace

//==============================================================================
void VersionBadge::Panel::Link::clicked()
{
    // A URL that is not well formed, such as an empty one, makes the click do nothing. The address
    // is opened with its query parameters, which toString(true) includes.
    if (getURL().isWellFormed())
        openLink(getURL().toString(true));
}

void VersionBadge::Panel::TitleHit::mouseEnter(const juce::MouseEvent&)
{
    // The title is painted by the panel, not by this component, and paint() brightens it while the
    // mouse is over this area. So the parent has to repaint, here and on exit.
    if (auto* p = getParentComponent())
        p->repaint();
}

void VersionBadge::Panel::TitleHit::mouseExit(const juce::MouseEvent&)
{
    if (auto* p = getParentComponent())
        p->repaint();
}

void VersionBadge::Panel::TitleHit::mouseUp(const juce::MouseEvent& e)
{
    // The release must still lie inside the area: pressing on the title and dragging away before
    // letting go opens nothing. An empty product link is ignored too.
    if (getLocalBounds().contains(e.getPosition()) && !url.isEmpty())
        openLink(url.toString(true));
}

//==============================================================================
void VersionBadge::Panel::styleLabel(juce::Label& label, const juce::String& text, juce::Colour colour)
{
    label.setText(text, juce::dontSendNotification);
    label.setFont(mono13());
    label.setJustificationType(juce::Justification::centredLeft);
    label.setColour(juce::Label::textColourId, colour);
    // Without a border the text starts exactly at the column's x, in line with the links of other
    // rows.
    label.setBorderSize(juce::BorderSize<int>(0));
    // Clicks go through to the panel, whose mouseDown() copies the build stamp. A label that took
    // them would leave dead spots in the table.
    label.setInterceptsMouseClicks(false, false);
    addAndMakeVisible(label);
}

// Making the link visible is also how a row records its choice: resized() asks isVisible() to
// decide whether the link or the plain label gets the cell.
void VersionBadge::Panel::styleLink(juce::HyperlinkButton& link, const juce::String& text,
                                    const juce::String& url)
{
    link.setButtonText(text);
    link.setURL(juce::URL(url));
    link.setFont(mono13(), false, juce::Justification::centredLeft);
    link.setColour(juce::HyperlinkButton::textColourId, config.accentColour);
    link.changeWidthToFitText();
    addAndMakeVisible(link);
}

juce::String VersionBadge::Panel::privacyText(const juce::String& configured, const char* defaultText,
                                              const char* serverText, const UpdateChecker& checker)
{
    // A configured text wins and is shown untranslated. Otherwise a server product id selects the
    // text that names the checker's host in place of {site}, and without one the default text is
    // translated.
    if (configured != juce::String::fromUTF8(defaultText))
        return configured;
    if (checker.config().serverProductId.isNotEmpty())
        return fillPlaceholders(translate(serverText), {{"site", checker.serverHost()}});
    return translate(defaultText);
}

void VersionBadge::Panel::watchHover(juce::Component& component)
{
    // The tip is emptied because the strip at the bottom shows the address instead. A component
    // with a tip of its own to keep, such as the automatic check switch, must not be passed here.
    if (auto* tip = dynamic_cast<juce::SettableTooltipClient*>(&component))
        tip->setTooltip({});
    // False leaves out the events of nested children. The listener is this panel, so the
    // destructor has to take it off again.
    component.addMouseListener(this, false);
}

juce::Font VersionBadge::Panel::titleFont(float height) const
{
    // The typeface handed to the constructor comes first, then the brand's, then the default font
    // in bold. The height is applied in each case, so resized() can measure at 36 and scale from
    // there.
    if (typeface != nullptr)
        return juce::Font(typeface).withHeight(height);
    if (auto brand = brandTypeface())
        return juce::Font(brand).withHeight(height);
    return bold(height);
}

juce::PropertiesFile* VersionBadge::Panel::settingsFile() const
{
    // The result is null when there is no badge, no settings function is configured, or that
    // function returns null. Callers must test it before they read or write.
    if (badge == nullptr)
        return nullptr;
    const auto& settings = badge->checker.config().settings;
    return settings ? settings() : nullptr;
}

//==============================================================================
VersionBadge::Panel::Panel(VersionBadge& owner, Config cfg, juce::String format, juce::Typeface::Ptr title)
    : badge(&owner)
    , config(std::move(cfg))
    , releasePage(owner.checker.releasePage())
    , typeface(std::move(title))
{
    auto& checker = owner.checker;
    const auto& checkerConfig = checker.config();
    titleHit.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    openUrl = [](const juce::URL& url) { return openLink(url.toString(true)); };
    supportShown = config.supportLink.isNotEmpty();

    // The table's rows: the product, an optional core library, then the credits.
    std::vector<SourceRow> table;
    const auto& current = checkerConfig.currentVersion;
    {
        // With a server product id the row gets no repository, so its version and commit become
        // plain labels instead of links to GitHub.
        SourceRow product{config.productName,
                          checkerConfig.serverProductId.isEmpty() ? checkerConfig.ownerRepo : "",
                          parseBuildStamp(current)};
        product.stamp.version = releaseVersion(current);
        // Equal texts mean that the running version is shown as a plain release. showUpdate() then
        // speaks of an available update; otherwise it just names the latest release.
        isRelease = product.stamp.version == displayVersion(current);
        // What the build configuration knows replaces what was parsed from the version text, so
        // these assignments have to follow parseBuildStamp().
        if (config.dirty)
            product.stamp.state = "dirty";
        if (config.buildId.isNotEmpty())
            product.stamp.commit = "g" + config.buildId;
        product.stamp.time = buildTimeText(config.buildTime);
        table.push_back(std::move(product));
    }
    std::vector<Credit> sources;
    // The core library is turned into a credit so that one loop handles both. It is added first
    // and therefore stands right under the product; an empty core version leaves the row out.
    if (config.coreVersion.isNotEmpty())
        sources.push_back({config.coreName.trimEnd(), config.coreVersion, config.coreRepo, {}, {}});
    sources.insert(sources.end(), config.credits.begin(), config.credits.end());
    for (const auto& credit : sources)
    {
        SourceRow row{credit.name, credit.repo, parseBuildStamp(credit.version)};
        // A commit or note given with the credit overrides the part parsed from its version; an
        // empty one leaves the parsed part alone.
        if (credit.commit.isNotEmpty())
            row.stamp.commit = credit.commit;
        if (credit.note.isNotEmpty())
            row.stamp.state = credit.note;
        table.push_back(std::move(row));
    }

    const auto lines = copyLines(table);

    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto& source = table[i];
        auto* row = rows.add(new CreditRow());
        styleLabel(row->nameLabel, source.name, i == 0 ? config.textColour : dimText);

        const auto& stamp = source.stamp;
        // A link needs both a repository and a version. The version is put into the tag address
        // exactly as shown, so it must be spelled like the tag in the repository.
        if (source.repo.isNotEmpty() && stamp.version.isNotEmpty())
            styleLink(row->versionLink, stamp.version,
                      githubPage(source.repo, "/releases/tag/" + stamp.version));
        else
            styleLabel(row->versionLabel, stamp.version, dimText);
        styleLabel(row->stateLabel, stamp.state, faintText);
        if (source.repo.isNotEmpty() && stamp.commit.isNotEmpty())
        {
            // The leading g marks a commit in the stamp and is no hexadecimal digit, so it can't
            // belong to the hash: "g1a2b3c4" is shown, but the address ends in "1a2b3c4".
            const auto hash = stamp.commit.startsWith("g") ? stamp.commit.substring(1) : stamp.commit;
            styleLink(row->commitLink, stamp.commit, githubPage(source.repo, "/commit/" + hash));
            row->commitLink.setColour(juce::HyperlinkButton::textColourId, faintText.brighter(0.35f));
        }
        else
            styleLabel(row->commitLabel, stamp.commit, faintText);
        styleLabel(row->timeLabel, stamp.time, faintText);
    }

    // Column geometry, measured once.
    int x = 0;
    for (size_t c = 0; c < 5; ++c)
    {
        int widest = 0;
        for (const auto& source : table)
            widest = std::max(widest, (int)textWidth(mono13(), columnsOf(source)[c]));
        columnX[c] = x;
        // Ten pixels of slack belong to the column and 14 more separate it from the next. A text
        // 50 wide gives a width of 60 and moves the next column by 74. A column that is empty in
        // all rows has width 0 and moves nothing.
        columnWidth[c] = widest >= 1 ? widest + 10 : 0;
        if (widest >= 1)
            x += widest + 24;
    }
    // Takes back the gap after the last used column. Texts 50 and 30 wide leave x at 74 + 54 = 128
    // and give a table width of 114. With no text at all the result is 0, not -14.
    tableWidth = std::max(0, x - 14);

    styleLabel(editionLabel, config.edition, dimText);
    if (config.productLink.isNotEmpty())
    {
        // The query and one closing slash are cut from the shown text only; the button still opens
        // the full link.
        auto shown = config.productLink.upToFirstOccurrenceOf("?", false, false);
        if (shown.endsWith("/"))
            shown = shown.dropLastCharacters(1);
        styleLink(productLinkButton, shown, config.productLink);
    }
    {
        // The two bytes are the UTF-8 form of the middle dot. They need fromUTF8() because a
        // juce::String made straight from a char pointer expects plain ASCII.
        auto platformText =
            format + juce::String::fromUTF8(" \xc2\xb7 ") + config.platform + " " + config.platformDetail;
        if (config.platformNote.isNotEmpty())
            platformText << juce::String::fromUTF8(" \xc2\xb7 ") << config.platformNote;
        styleLabel(platformLabel, platformText, dimText);
    }

    {
        // The text for the clipboard is put together once from the finished labels, so this block
        // must come after the edition, platform and product link are set up. A later change to
        // those labels would not reach the copy.
        juce::StringArray all(lines);
        all.add(editionLabel.getText());
        all.add(platformLabel.getText());
        if (productLinkButton.isVisible())
            all.add(productLinkButton.getButtonText());
        stampText = all.joinIntoString("\n");
    }

    // The header: the word mark of the product, or a painted title with the maker's logo.
    if (config.productInfo.has_value())
    {
        // Whether brandMark is set decides between the two headers from here on: resized() places
        // it, paint() leaves out the painted title, and the hover code watches it instead of
        // titleHit.
        brandMark = std::make_unique<chrome::BrandMark>(
            *config.productInfo,
            [painter = config.markPainter](juce::Graphics& g, juce::Rectangle<float> square, bool)
            { paintMark(painter, g, square.getCentreX(), square.getCentreY(), square.getWidth()); });
        brandMark->setColours(config.makerColour, config.productColour);
        brandMark->setHoverColours(config.makerColour, config.productHoverColour.value_or(brandHot));
        brandMark->setStyle(0);
        brandMark->onLink = [this](const juce::URL& url)
        {
            // The function is looked up at the moment of the click, so a replacement assigned to
            // openUrl later takes effect without touching the mark.
            if (openUrl)
                openUrl(url);
        };
        addAndMakeVisible(*brandMark);
    }
    else
    {
        bylineLink.setFont(plain(19.0f), false, juce::Justification::centredLeft);
        bylineLink.setButtonText(config.byline);
        bylineLink.setURL(juce::URL(config.makerLink.isNotEmpty() ? config.makerLink : config.productLink));
        bylineLink.setColour(juce::HyperlinkButton::textColourId, config.accentColour);
        addAndMakeVisible(bylineLink);
        titleHit.url = juce::URL(config.productLink);
        addAndMakeVisible(titleHit);
    }

    // The update row.
    checkButton.setButtonText(translate("Check for updates"));
    checkButton.onClick = [this] { runCheck(); };
    addAndMakeVisible(checkButton);

    autoCheckSwitch.setButtonText(translate("Automatically, once a day"));
    // A missing key counts as switched on. The state is set without a notification, since reading
    // the stored choice must not act like a click. Without a settings file the switch keeps its
    // initial state.
    if (auto* file = settingsFile())
        autoCheckSwitch.setToggleState(file->getBoolValue(checkerConfig.keyAutoCheck, true),
                                       juce::dontSendNotification);
    autoCheckSwitch.setColour(juce::ToggleButton::textColourId, dimText);
    autoCheckSwitch.setColour(juce::ToggleButton::tickColourId, config.accentColour);
    autoCheckSwitch.setColour(juce::ToggleButton::tickDisabledColourId, dimText.withAlpha(0.5f));
    autoCheckSwitch.onClick = [this] { switchClicked(); };
    addAndMakeVisible(autoCheckSwitch);

    statusLabel.setFont(plain(13.0f));
    statusLabel.setJustificationType(juce::Justification::centredLeft);
    statusLabel.setColour(juce::Label::textColourId, dimText);
    addAndMakeVisible(statusLabel);

    updateLink.setFont(juce::Font(13.0f, juce::Font::underlined), false, juce::Justification::centredLeft);
    updateLink.setButtonText(translate("Download"));
    updateLink.setColour(juce::HyperlinkButton::textColourId, config.hotColour);
    // Added hidden: the status label holds this place until showUpdate() swaps the two.
    addChildComponent(updateLink);

    // The support row.
    if (supportShown)
    {
        if (config.supportPrompt.isNotEmpty())
        {
            // Only the default prompt goes through the translation; a product's own prompt is
            // shown as configured. An empty prompt adds no label, and resized() then starts the
            // row with the paw.
            promptLabel.setText(config.supportPrompt == defaultSupportPrompt ? translate("Like the app?")
                                                                             : config.supportPrompt,
                                juce::dontSendNotification);
            promptLabel.setFont(plain(18.0f));
            promptLabel.setJustificationType(juce::Justification::centredLeft);
            promptLabel.setColour(juce::Label::textColourId, dimText);
            addAndMakeVisible(promptLabel);
        }
        // The link, the paw and the hover strip all use this one address, so what the strip shows
        // is what a click opens.
        supportUrl = config.productInfo.has_value()
                         ? campaignLinkFor(*config.productInfo, config.supportLink, format)
                         : campaignLink(config.productName, config.supportLink, format);
        supportLinkButton.setButtonText(config.supportLabel);
        supportLinkButton.setURL(supportUrl);
        supportLinkButton.setFont(bold(18.0f), false, juce::Justification::centredLeft);
        supportLinkButton.setColour(juce::HyperlinkButton::textColourId, config.hotColour);
        supportLinkButton.changeWidthToFitText();
        addAndMakeVisible(supportLinkButton);

        pawButton.onClick = [this] { openLink(supportUrl.toString(true)); };
        pawButton.setMouseCursor(juce::MouseCursor::PointingHandCursor);
        addAndMakeVisible(pawButton);
    }

    closeButton.onClick = [this]
    {
        if (onClose)
            onClose();
    };
    closeButton.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    closeButton.setTooltip(translate("Close"));
    // The button starts hidden, and paint() draws its cross only while it is visible.
    addChildComponent(closeButton);

    if (config.notice.isNotEmpty())
    {
        noticeLabel.setText(config.notice, juce::dontSendNotification);
        noticeLabel.setFont(plain(13.0f));
        noticeLabel.setJustificationType(juce::Justification::topLeft);
        noticeLabel.setColour(juce::Label::textColourId, faintText);
        // Keeps the label from squeezing the letters to fit. Together with the missing border this
        // makes its lines break like those of the text layout that measures the notice below.
        noticeLabel.setMinimumHorizontalScale(1.0f);
        noticeLabel.setBorderSize(juce::BorderSize<int>(0));
        addAndMakeVisible(noticeLabel);
    }

    privacyLabel.setText(
        privacyText(config.updateNote, defaultUpdateNote, "Asks {site} for the latest release.", checker),
        juce::dontSendNotification);
    privacyLabel.setFont(plain(13.0f));
    privacyLabel.setColour(juce::Label::textColourId, juce::Colour(0xff60606au));
    addAndMakeVisible(privacyLabel);
    const auto detail =
        privacyText(config.updateDetail, githubPrivacyNote,
                    "The request goes to {site}, the maker's site, which sees your IP address and this "
                    "product's name and "
                    "version. Nothing else is sent, and the versions are compared here on your machine.",
                    checker);
    privacyLabel.setTooltip(detail);
    autoCheckSwitch.setTooltip(detail);

    // An update that the checker already knows of is shown at once, with the version from the
    // settings and without a new request. It has to come after the link's setup, whose "Download"
    // text it replaces. showUpdate() calls resized() while the panel still has no size, so the
    // layout must cope with a width and height of 0.
    if (checker.updateAvailable())
    {
        auto* file = settingsFile();
        showUpdate(file != nullptr ? file->getValue(checkerConfig.keyLastSeenLatest) : juce::String(),
                   juce::URL(releasePage));
    }

    startTimerHz(24);

    // 48 leaves 24 pixels on either side of the table, which starts at x = 24 in resized(). A
    // table 600 wide makes a panel of 648; below 512 the minimum of 560 applies.
    const int width = std::max(560, tableWidth + 48);
    if (config.notice.isNotEmpty())
    {
        juce::AttributedString text;
        text.append(config.notice, plain(13.0f));
        text.setJustification(juce::Justification::topLeft);
        juce::TextLayout layout;
        // The same width that resized() gives the notice. If the two differ, the lines wrap
        // differently and the measured height is wrong.
        layout.createLayout(text, (float)(width - 28));
        // One spare line is added to the measured text, then 18 pixels of space above it. A layout
        // 30 high gives 13 + 30 + 18 = 61, of which the label gets 43.
        noticeHeight = (int)std::ceil(plain(13.0f).getHeight() + layout.getHeight()) + 18;
    }
    // This runs resized(), so the rows, columns, visible links and notice height must be ready by
    // now. Three rows with the support row and no notice give 54 + 346 = 400; without the support
    // row it is 328.
    setSize(width, noticeHeight + rowHeight * rows.size() + 346 - (supportShown ? 0 : 72));

    // Runs after the children have been added, as a link added later would not be watched. The
    // links in the table rows are found too, because styleLink() adds them to the panel itself.
    for (auto* child : getChildren())
        if (dynamic_cast<juce::HyperlinkButton*>(child) != nullptr)
            watchHover(*child);
    if (brandMark != nullptr)
        watchHover(*brandMark);
    else
        watchHover(titleHit);
    if (supportShown)
        watchHover(pawButton);
}

VersionBadge::Panel::~Panel()
{
    // The timer stops first so that no tick reaches a panel that is being taken apart.
    stopTimer();
    for (auto* child : getChildren())
        child->removeMouseListener(this);
}

//==============================================================================
void VersionBadge::Panel::resized()
{
    const int w = getWidth(), h = getHeight();
    const int W = std::max(0, w - 28);
    const int n = rows.size();

    hoverArea = {14, h - 24, W, 18};
    headerArea = {14, 12, W, 72};
    closeArea = {w - 34, 8, 26, 26};
    closeButton.setBounds(closeArea);

    // The header has two halves: mark and product name on the left, logo and byline on the right.
    // For an odd width the right half gets the extra pixel.
    const int hw = W / 2, rw = W - hw;
    markArea = {14, 15, 66, 66};
    logoArea = {14 + hw, 15, 66, 66};
    titleX = 90;
    const auto title36 = titleFont(36.0f);
    // Text width grows in step with the font size, so one measurement at 36 is enough: a name 250
    // wide with room for 220 gives 36 * 220 / 250 = 31.68. The smaller of both results is used, so
    // name and byline match. The inner max() calls prevent a division by zero and a negative room.
    titleSize =
        std::min(36.0f * (float)std::max(1, hw - 86) / std::max(1.0f, textWidth(title36, config.productName)),
                 36.0f * (float)std::max(1, rw - 86) / std::max(1.0f, textWidth(title36, config.byline)));
    titleSize = juce::jlimit(15.84f, 44.64f, titleSize);
    const int S = (int)titleSize;
    bylineLink.setFont(titleFont(titleSize), false, juce::Justification::centredLeft);
    bylineLink.setBounds(14 + hw + 76, 12 + (72 - (S + 10)) / 2, rw - 76, S + 10);
    titleHit.setBounds(14, 12, hw, 72);

    if (brandMark != nullptr)
    {
        // Looks for the tallest mark, from 77 down to 25, that leaves 26 pixels free for the close
        // button. If none fits, the height stays at 24 even though the mark may then be too wide.
        int k = 24;
        for (int height = 77; height >= 25; --height)
            if (brandMark->idealWidth(height) <= W - 26)
            {
                k = height;
                break;
            }
        const int J = brandMark->idealWidth(k);
        // Centred, unless that would run under the close button. With W = 612 and a mark 580 wide,
        // the centre asks for 30 but the right limit is 20, so x is 20. It never goes left of 14.
        const int x = std::max(14, std::min(14 + W - 26 - J, 14 + W / 2 - J / 2));
        // The bounds start further left and are wider by the same amount, so the right edge stays
        // at x + J. The vertical centre is 48, the middle of the header.
        brandMark->setBounds(x - markLogoLeft, 48 - k / 2, J + markLogoLeft, k);
    }

    rowsTop = 97;
    for (int i = 0; i < n; ++i)
    {
        auto& row = *rows[i];
        const int y = rowsTop + rowHeight * i;
        // Each of version and commit has two components, and the one made visible in the
        // constructor gets the cell.
        const std::array<juce::Component*, 5> cells{
            &row.nameLabel,
            row.versionLink.isVisible() ? static_cast<juce::Component*>(&row.versionLink) : &row.versionLabel,
            &row.stateLabel,
            row.commitLink.isVisible() ? static_cast<juce::Component*>(&row.commitLink) : &row.commitLabel,
            &row.timeLabel};
        for (size_t c = 0; c < 5; ++c)
            cells[c]->setBounds(24 + columnX[c], y, columnWidth[c], rowHeight);
    }
    // The box reaches 5 pixels above the first row and 5 below the last. It is also the area in
    // which mouseDown() copies the stamp.
    stampArea = {8, 92, w - 16, rowHeight * n + 10};

    // Everything below is cut to the space that is left.
    const auto place = [h](juce::Component& c, int x, int y, int width, int height)
    { c.setBounds(x, y, std::max(0, width), std::max(0, std::min(height, h - y))); };

    const int y0 = 108 + rowHeight * n;
    int lw = 0;
    if (productLinkButton.isVisible())
    {
        lw = std::min(W, (int)textWidth(mono13(), productLinkButton.getButtonText()) + 10);
        place(productLinkButton, 14 + W - lw, y0, lw, 18);
    }
    // Shares its line with the product link on the right and gets what that link leaves over.
    place(editionLabel, 14, y0, W - lw, 18);
    place(platformLabel, 14, y0 + 18, W, 18);
    place(checkButton, 14, y0 + 44, 220, 26);
    place(autoCheckSwitch, 248, y0 + 44, W - 234, 26);
    place(privacyLabel, 14, y0 + 72, W, 18);
    // The update link and the status label take turns in the same place, and just the visible one
    // is given bounds. Whoever swaps them must call resized() afterwards.
    place(updateLink.isVisible() ? static_cast<juce::Component&>(updateLink) : statusLabel, 14, y0 + 92, W,
          20);

    // Notice and support row are placed from the bottom up, above the 36 pixels kept for the hover
    // strip. The 18 is the space above the notice that noticeHeight includes.
    const int N = noticeLabel.isVisible() ? noticeHeight : 0;
    if (noticeLabel.isVisible())
        noticeLabel.setBounds(14, h - 36 - N + 18, W, N - 18);
    if (supportLinkButton.isVisible())
    {
        supportArea = {14, h - 36 - N - 72, W, 72};
        // The row is used up from the left: prompt, paw, a gap of 16, then the link. Each width is
        // held to what is left, so a narrow panel cuts the link first.
        auto row = supportArea;
        if (promptLabel.isVisible())
            promptLabel.setBounds(
                row.removeFromLeft(std::min(W, (int)textWidth(plain(18.0f), promptLabel.getText()) + 16)));
        pawButton.setBounds(row.removeFromLeft(std::min(102, row.getWidth())));
        pawArea = juce::Rectangle<int>(34, 34).withCentre(pawButton.getBounds().getCentre());
        row.removeFromLeft(16);
        supportLinkButton.setBounds(row.removeFromLeft(
            std::min(row.getWidth(), (int)textWidth(bold(18.0f), supportLinkButton.getButtonText()) + 10)));
    }
}

//==============================================================================
void VersionBadge::Panel::paint(juce::Graphics& g)
{
    if (framed)
    {
        const auto box = getLocalBounds().toFloat().reduced(1.0f);
        g.setColour(config.backgroundColour);
        g.fillRoundedRectangle(box, 8.0f);
        g.setColour(config.frameColour.withAlpha(0.35f));
        g.drawRoundedRectangle(box, 8.0f, 1.0f);
    }

    if (brandMark == nullptr)
    {
        paintMark(config.markPainter, g, markArea.toFloat().getCentreX(), markArea.toFloat().getCentreY(),
                  (float)markArea.getHeight());
        const auto font = titleFont(titleSize);
        g.setFont(font);
        g.setColour(titleHit.isMouseOver() ? config.textColour.brighter(0.35f) : config.textColour);
        const auto baseline = chrome::detail::centredBaseline(font, headerArea.toFloat().getCentreY());
        g.drawSingleLineText(config.productName, titleX, juce::roundToInt(baseline));
        if (!logoArea.isEmpty())
        {
            const auto centre = logoArea.toFloat().getCentre();
            if (config.logoPainter)
                config.logoPainter(g, centre.x, centre.y, 66.0f);
            else if (auto* logo = brandLogo())
                logo->drawWithin(g, juce::Rectangle<float>(0.94f * 66.0f, 0.94f * 66.0f).withCentre(centre),
                                 juce::RectanglePlacement::centred, 1.0f);
        }
    }

    if (closeButton.isVisible())
    {
        const auto cross = closeArea.toFloat().reduced(0.3f * (float)closeArea.getWidth());
        g.setColour(config.textColour.withAlpha(closeButton.isMouseOver() ? 1.0f : 0.55f));
        g.drawLine({cross.getTopLeft(), cross.getBottomRight()}, 1.6f);
        g.drawLine({cross.getTopRight(), cross.getBottomLeft()}, 1.6f);
    }

    {
        const auto box = stampArea.toFloat();
        g.setColour(juce::Colours::black.withAlpha(0.22f));
        g.fillRoundedRectangle(box, 5.0f);
        g.setColour(config.frameColour.withAlpha(0.16f));
        // Starts at 1 because the lines separate rows; there is none above the first.
        for (int i = 1; i < rows.size(); ++i)
        {
            const auto y = (float)(rowsTop + rowHeight * i);
            g.drawLine(box.getX() + 6.0f, y, box.getRight() - 6.0f, y, 1.0f);
        }
        g.setColour(config.frameColour.withAlpha(0.28f));
        g.drawRoundedRectangle(box, 5.0f, 1.0f);
    }

    if (!pawArea.isEmpty())
    {
        const auto area = pawArea.toFloat();
        // The paw is drawn in units of a 40-pixel square, so at a height of 34 the scale m is
        // 0.85.
        const float a = area.getHeight(), m = a / 40.0f;
        // The sine swings the glow between 0 and 1. Hovering adds 0.45, and the cap keeps the
        // alpha and brightness computed from it in range.
        const float e =
            std::min(1.0f, 0.5f + 0.5f * std::sin(phase) + (pawButton.isMouseOver() ? 0.45f : 0.0f));
        const float u = area.getCentreX(), t = area.getCentreY();
        g.setColour(config.hotColour.withAlpha(e * 0.1f + 0.06f));
        // At a height of 34 this halo grows by 18.7 on each side to 71.4, just within the 72
        // pixels of the support row. That matters because the timer repaints no more than that
        // area.
        g.fillEllipse(area.expanded(0.55f * a));
        g.setColour(config.hotColour.withAlpha(e * 0.14f + 0.1f));
        g.fillEllipse(area.expanded(0.22f * a));
        g.setColour(config.hotColour.withMultipliedBrightness(e * 0.14f + 0.86f));
        // The ellipse is built around the origin, so it turns about its own centre before it is
        // scaled and moved. The first call draws the pad, the other four the toes in mirrored
        // pairs.
        const auto blob = [&](float width, float height, float angle, float x, float y)
        {
            juce::Path p;
            p.addEllipse(-width / 2.0f, -height / 2.0f, width, height);
            g.fillPath(p, juce::AffineTransform::rotation(angle).scaled(m).translated(x, y));
        };
        blob(19.0f, 14.0f, 0.0f, u, t + 6.0f * m);
        blob(6.6f, 9.4f, -0.55f, u - 11.0f * m, t - 5.0f * m);
        blob(6.6f, 9.4f, 0.55f, u + 11.0f * m, t - 5.0f * m);
        blob(6.6f, 9.4f, -0.18f, u - 4.4f * m, t - 10.4f * m);
        blob(6.6f, 9.4f, 0.18f, u + 4.4f * m, t - 10.4f * m);
    }

    if (copied)
    {
        g.setFont(plain(13.0f));
        g.setColour(config.hotColour);
        g.drawText(translate("copied"), stampArea.reduced(10, 4), juce::Justification::bottomRight, false);
    }

    if (hoverText.isNotEmpty())
    {
        g.setFont(mono13());
        g.setColour(config.textColour.withAlpha(0.62f));
        g.drawText(hoverText, hoverArea, juce::Justification::centredLeft, true);
    }
}

//==============================================================================
void VersionBadge::Panel::mouseEnter(const juce::MouseEvent& e)
{
    // The panel's own enter events arrive here as well. They match none of the cases, so the
    // address stays empty and the strip is cleared.
    hovered = e.eventComponent;
    juce::String address;
    if (auto* link = dynamic_cast<juce::HyperlinkButton*>(hovered))
        address = link->getURL().toString(true);
    else if (hovered == &titleHit)
        address = titleHit.url.toString(true);
    else if (brandMark != nullptr && hovered == brandMark.get())
        address = brandMark->linkText();
    else if (hovered == &pawButton)
        address = supportUrl.toString(true);
    if (address != hoverText)
    {
        hoverText = address;
        repaint(hoverArea);
    }
}

void VersionBadge::Panel::mouseExit(const juce::MouseEvent& e)
{
    // An exit counts only for the component entered last. If another one has been entered in the
    // meantime, its address must stay.
    if (e.eventComponent != hovered)
        return;
    hoverText = {};
    hovered = nullptr;
    repaint(hoverArea);
}

void VersionBadge::Panel::mouseDown(const juce::MouseEvent& e)
{
    // Presses on the watched links arrive here too, in their own coordinates: only the
    // panel's own presses (labels let theirs through) count.
    if (e.eventComponent != this || !stampArea.contains(e.getPosition()))
        return;
    if (e.mods.isRightButtonDown())
    {
        juce::PopupMenu menu;
        menu.addItem(1, translate("Copy build stamp"));
        // The menu returns at once and answers later, when the panel may already be gone, hence
        // the SafePointer. Closing it without a choice reports 0 and copies nothing.
        menu.showMenuAsync(juce::PopupMenu::Options().withMousePosition(),
                           [safe = juce::Component::SafePointer<Panel>(this)](int chosen)
                           {
                               if (chosen == 1 && safe != nullptr)
                                   safe->copyStamp();
                           });
        return;
    }
    copyStamp();
}

void VersionBadge::Panel::copyStamp()
{
    juce::SystemClipboard::copyTextToClipboard(stampText);
    copied = true;
    // Copying again while the word is still shown starts the count afresh.
    copiedTicks = copiedTickCount;
    repaint();
}

void VersionBadge::Panel::timerCallback()
{
    // The counter stops at 0, so the word is cleared and repainted once and not on each later
    // tick.
    if (copiedTicks > 0 && --copiedTicks == 0)
    {
        copied = false;
        repaint();
    }
    phase += pulseStep;
    // Subtracting a full turn, rather than setting 0, keeps the remainder, so the pulse runs on
    // without a jump.
    if (phase > twoPi)
        phase -= twoPi;
    if (supportLinkButton.isVisible())
    {
        // The brightness moves between 0.86 and 1, in time with the paw, which reads the same
        // phase.
        supportLinkButton.setColour(
            juce::HyperlinkButton::textColourId,
            config.hotColour.withMultipliedBrightness((std::sin(phase) * 0.5f + 0.5f) * 0.14f + 0.86f));
        repaint(supportArea);
    }
}

//==============================================================================
void VersionBadge::Panel::switchClicked()
{
    // Without a settings file the switch still flips on screen, but the choice is not stored.
    auto* file = settingsFile();
    if (file == nullptr)
        return;
    file->setValue(badge->checker.config().keyAutoCheck, autoCheckSwitch.getToggleState());
    file->saveIfNeeded();
}

void VersionBadge::Panel::runCheck()
{
    // Disabled until the answer arrives, so a second click can't start another check from this
    // panel.
    checkButton.setEnabled(false);
    if (badge == nullptr)
        return; // the button stays disabled: there is no checker to ask
    statusLabel.setColour(juce::Label::textColourId, juce::Colour(0xff9a9aa4u));
    statusLabel.setText(translate("Checking for updates"), juce::dontSendNotification);
    updateLink.setVisible(false);
    statusLabel.setVisible(true);
    // Gives the status label its bounds, since it may have had none while the update link held the
    // place.
    resized();

    badge->checker.check(
        [safe = juce::Component::SafePointer<Panel>(this)](UpdateChecker::Result r)
        {
            // The answer can come after the panel has been closed and deleted; it is then dropped.
            auto* panel = safe.getComponent();
            if (panel == nullptr)
                return;
            panel->checkButton.setEnabled(true);
            if (panel->badge != nullptr)
                panel->badge->repaint();
            // Four outcomes: up to date, a newer version, a failure with nothing known, and a
            // failure after an update was found. The last one puts the earlier link back instead
            // of reporting the failure.
            if (r.ok && !r.newer)
            {
                // Forgets the earlier find, so that a later failed check reports the failure and
                // does not bring back an outdated link.
                panel->latestVersion = {};
                panel->statusLabel.setColour(juce::Label::textColourId, juce::Colour(0xff7be29au));
                panel->statusLabel.setText(translate("Up to date"), juce::dontSendNotification);
                panel->statusLabel.setVisible(true);
                panel->resized();
            }
            else if (r.ok)
                panel->showUpdate(r.version, juce::URL(r.url.isNotEmpty() ? r.url : panel->releasePage));
            else if (panel->latestVersion.isEmpty())
            {
                panel->statusLabel.setColour(juce::Label::textColourId, juce::Colour(0xffb0b0b8u));
                panel->statusLabel.setText(translate("Could not check (offline?)"),
                                           juce::dontSendNotification);
                panel->statusLabel.setVisible(true);
                panel->resized();
            }
            else
                panel->showUpdate(panel->latestVersion, panel->updateUrl);
        });
}

void VersionBadge::Panel::showUpdate(const juce::String& version, const juce::URL& url)
{
    statusLabel.setVisible(false);
    // For version 2.1.0 the untranslated text reads "Update available: v2.1.0, download" in a
    // release and "Latest release: v2.1.0, download" in other builds.
    const auto text = fillPlaceholders(isRelease ? translate("Update available: v{version}, download")
                                                 : translate("Latest release: v{version}, download"),
                                       {{"version", version}});
    updateLink.setButtonText(text);
    // Kept for runCheck(), which hands both values back to this method when a later check fails.
    latestVersion = version;
    updateUrl = url;
    updateLink.setURL(url);
    updateLink.setTooltip({});
    updateLink.setVisible(true);
    resized();
}
} // namespace velmora::appkit
