#pragma once

// The version badge, the about panel it opens and the full-window overlay that frames the
// panel. An application fills a VersionBadge::Config once and hands it to its badge; every
// panel gets its own copy.

#include "appkit/BrandColours.h"
#include "appkit/BrandMark.h"
#include "appkit/ProductInfo.h"
#include "appkit/Texts.h"
#include "appkit/UpdateChecker.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora::appkit
{
class VersionBadge : public juce::Component, public juce::SettableTooltipClient
{
public:
    // One row of the about panel's credits table.
    struct Credit
    {
        juce::String name;
        juce::String version; // shown cut at the first blank and the first "-"
        juce::String repo;    // "owner/name" on GitHub: version and commit become links
        juce::String commit;  // replaces the commit taken from `version`
        juce::String note;    // replaces the state taken from `version`
    };

    using Painter = std::function<void(juce::Graphics&, float centreX, float centreY, float size)>;

    // Who the application is. Every field has a default, so an application sets only what differs.
    struct Config
    {
        juce::String productName;
        juce::String byline = "by Halvorn";
        juce::String productLink;
        juce::String makerLink = UpdateHosts::serverBase;
        juce::String buildId;      // short commit hash, shown as "g" + buildId
        juce::int64 buildTime = 0; // digits YYYYMMDDhhmmss in UTC; 0 is not set
        bool dirty = false;
        juce::String platform;
        juce::String platformDetail;
        juce::String platformNote;
        juce::String edition;
        std::vector<Credit> credits;
        juce::String coreName = "core ";
        juce::String coreVersion;
        juce::String coreRepo;
        Painter markPainter; // empty: paintBrandIcon
        Painter logoPainter; // empty: brandLogo
        std::optional<ProductInfo> productInfo;
        juce::Colour makerColour = brandAccentSoft;
        juce::Colour productColour{0xffffffffu};
        std::optional<juce::Colour> productHoverColour; // empty: brandHot
        juce::Colour frameColour{0xff7c4dffu};
        juce::Colour accentColour{0xff9778ffu};
        juce::Colour hotColour{0xffff8822u};
        juce::Colour textColour{0xffd8d8d8u};
        juce::Colour backgroundColour{0xff111119u};
        juce::String updateNote = "Asks GitHub for the latest release. Nothing is sent to us.";
        juce::String updateDetail = githubPrivacyNote;
        juce::String notice;
        juce::String supportPrompt = "Like the app?";
        juce::String supportLabel = "Feed Halvorn";
        juce::String supportLink = juce::String(UpdateHosts::serverBase) + "/support";
    };

    enum class Page
    {
        main = 0
    };

    class Panel;
    class AboutOverlay;

    // The checker must outlive the badge.
    VersionBadge(UpdateChecker& checker, Config config, juce::String format);
    ~VersionBadge() override;

    void mouseUp(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;

    // Opens the about panel framed over `parent` (the badge's window when null), or in a
    // call-out box when there is nothing to cover.
    void showAbout(juce::Component* parent, Page page = Page::main);

    // The title typeface handed to every panel; null uses the brand typeface.
    juce::Typeface::Ptr typeface;

    const Config& configuration() const { return config; }
    AboutOverlay* aboutOverlay() const { return overlay.get(); }

private:
    std::unique_ptr<Panel> makePanel();

    UpdateChecker& checker;
    Config config;
    juce::String format;
    std::unique_ptr<AboutOverlay> overlay;
};

// The width of the bounding box of the text's glyphs on one line, white space included.
float textWidth(const juce::Font& font, const juce::String& text);

// Shows content in a call-out box pointing at the anchor; the box owns the content.
juce::CallOutBox& showCallOut(juce::Component& anchor, std::unique_ptr<juce::Component> content);

//==============================================================================
class VersionBadge::Panel : public juce::Component, private juce::Timer
{
public:
    Panel(VersionBadge& badge, Config config, juce::String format, juce::Typeface::Ptr typeface);
    ~Panel() override;

    // The check button's action.
    void runCheck();

    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;
    void resized() override;

    // A link that opens its address only through the checked opener.
    class Link : public juce::HyperlinkButton
    {
    protected:
        void clicked() override;
    };

    struct CreditRow
    {
        juce::Label nameLabel, versionLabel, stateLabel, commitLabel, timeLabel;
        Link versionLink, commitLink;
    };

    class TitleHit : public juce::Component, public juce::SettableTooltipClient
    {
    public:
        juce::URL url;
        void mouseEnter(const juce::MouseEvent&) override;
        void mouseExit(const juce::MouseEvent&) override;
        void mouseUp(const juce::MouseEvent&) override;
    };

    // A click area; the panel paints what lies under it.
    class BareButton : public juce::Button
    {
    public:
        BareButton()
            : juce::Button({})
        {
        }
        void paintButton(juce::Graphics&, bool, bool) override {}
    };

    std::function<void()> onClose; // run by the close cross
    bool framed = false;           // paints its own background and outline
    std::function<bool(const juce::URL&)> openUrl;

    // What the panel shows, for its owner and for tests.
    const juce::String& copyText() const { return stampText; }
    bool showsCopied() const { return copied; }
    int copiedTicksLeft() const { return copiedTicks; }
    bool release() const { return isRelease; }
    juce::Rectangle<int> tableArea() const { return stampArea; }
    juce::Rectangle<int> supportRowArea() const { return supportArea; }
    juce::Rectangle<int> hoverStripArea() const { return hoverArea; }
    const juce::String& hoverAddress() const { return hoverText; }
    int tableWidthPx() const { return tableWidth; }
    const juce::OwnedArray<CreditRow>& creditRows() const { return rows; }
    const juce::Label& status() const { return statusLabel; }
    const juce::Label& edition() const { return editionLabel; }
    const juce::Label& platformLine() const { return platformLabel; }
    const juce::Label& privacy() const { return privacyLabel; }
    const juce::HyperlinkButton& updateLine() const { return updateLink; }
    const juce::HyperlinkButton& productLink() const { return productLinkButton; }
    const juce::HyperlinkButton& supportLinkComponent() const { return supportLinkButton; }
    juce::TextButton& checkUpdatesButton() { return checkButton; }
    juce::ToggleButton& autoCheck() { return autoCheckSwitch; }
    juce::Button& close() { return closeButton; }
    juce::Button& paw() { return pawButton; }
    chrome::BrandMark* wordMark() const { return brandMark.get(); }
    // One timer tick, as the 24 Hz timer runs it.
    void tick() { timerCallback(); }

private:
    void timerCallback() override;
    void styleLabel(juce::Label&, const juce::String& text, juce::Colour);
    void styleLink(juce::HyperlinkButton&, const juce::String& text, const juce::String& url);
    static juce::String privacyText(const juce::String& configured, const char* defaultText,
                                    const char* serverText, const UpdateChecker&);
    void watchHover(juce::Component&);
    juce::Font titleFont(float height) const;
    void showUpdate(const juce::String& version, const juce::URL& url);
    void copyStamp();
    void switchClicked();
    juce::PropertiesFile* settingsFile() const;

    juce::Component::SafePointer<VersionBadge> badge;
    Config config;
    juce::String releasePage;
    juce::String latestVersion;
    juce::URL updateUrl;
    juce::Typeface::Ptr typeface;
    juce::String stampText;
    juce::Rectangle<int> stampArea;
    int noticeHeight = 0;
    bool copied = false;
    int copiedTicks = 0;
    float phase = 0.0f;
    juce::Rectangle<int> supportArea;
    int rowsTop = 0;
    juce::Rectangle<int> headerArea, markArea, logoArea;
    int titleX = 0;
    float titleSize = 34.0f;
    juce::Rectangle<int> pawArea;
    juce::OwnedArray<CreditRow> rows;
    std::array<int, 5> columnX{}, columnWidth{};
    int tableWidth = 0;
    TitleHit titleHit;
    std::unique_ptr<chrome::BrandMark> brandMark;
    juce::Label statusLabel, privacyLabel, editionLabel, platformLabel, promptLabel, noticeLabel;
    Link bylineLink, updateLink, supportLinkButton, productLinkButton;
    BareButton pawButton, closeButton;
    juce::Rectangle<int> closeArea;
    bool isRelease = true;
    juce::URL supportUrl;
    juce::String hoverText;
    juce::Component* hovered = nullptr;
    juce::Rectangle<int> hoverArea;
    juce::ToggleButton autoCheckSwitch;
    juce::TextButton checkButton;
    bool supportShown = false;
};

//==============================================================================
// Dims a whole window and holds the framed panel in its centre.
class VersionBadge::AboutOverlay : public juce::Component, public juce::ComponentListener
{
public:
    AboutOverlay(std::unique_ptr<Panel> panel, juce::Component& parent);
    ~AboutOverlay() override;

    void mouseDown(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;
    bool keyPressed(const juce::KeyPress&) override;
    void resized() override;
    void childBoundsChanged(juce::Component*) override { resized(); }
    void componentMovedOrResized(juce::Component&, bool wasMoved, bool wasResized) override;

    Panel& aboutPanel() const { return *panel; }

    std::function<void()> onClose;

private:
    std::unique_ptr<Panel> panel;
    // A safe pointer: the covered component may go before the overlay.
    juce::Component::SafePointer<juce::Component> parent;
};
} // namespace velmora::appkit
