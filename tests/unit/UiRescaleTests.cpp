#include "ui/rescale/RescaleSurface.h"

#include "platform/Platform.h"
#include "tests/support/HangGuard.h"
#include "tests/unit/StateTestSupport.h"
#include "tests/unit/UiEditorTestSupport.h"
#include "tests/unit/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace vantorelli::test;

namespace
{
// Every expected size derives from these: sizeAt (75) is 564 × 360, sizeAt (150) is 1128 × 720 and
// sizeAt (200) is 1504 × 960.
constexpr int baseW = 752, baseH = 480;

// A host's window: takes the editor's size as its own, unless it refuses to.
struct HostWindow : public juce::Component
{
    // With adopts true, the window takes the editor's size whenever the editor's bounds change;
    // with false, it keeps its old size, which the surface must notice.
    void childBoundsChanged (juce::Component* child) override
    {
        if (adopts)
            setSize (child->getWidth(), child->getHeight());
    }

    bool adopts = true;
};

class ScopedDisplay
{
public:
    // The area lives in a shared_ptr that the override captures, so set() changes what the
    // installed override returns without installing it again; the override ignores the rectangle
    // it is passed.
    explicit ScopedDisplay (juce::Rectangle<int> userArea) : area (std::make_shared<juce::Rectangle<int>> (userArea))
    {
        auto a = area;
        nvxRescale::setDisplayAreaOverride ([a] (juce::Rectangle<int>) { return std::optional<juce::Rectangle<int>> (*a); });
    }

    // Clears the override when the scope ends, so later tests see no forced display.
    ~ScopedDisplay() { nvxRescale::setDisplayAreaOverride ({}); }

    void set (int width, int height) { *area = { 0, 0, width, height }; }

private:
    std::shared_ptr<juce::Rectangle<int>> area;
};

class UiRescale : public ::testing::Test
{
protected:
    // The outer editor around a plain 752 x 480 content, shown in the host's window.
    void open (juce::Rectangle<int> userArea = { 0, 0, 1280, 1024 })
    {
        // Set before the editor is built, since the size the editor opens at depends on the
        // display, as the 600 × 400 menu case shows.
        display.set (userArea.getWidth(), userArea.getHeight());
        auto product = std::make_unique<juce::Component>();
        product->setSize (baseW, baseH);
        // The product is moved into the editor, so this raw pointer is how the tests reach its
        // transform and bounds afterwards.
        content = product.get();

        editor = std::make_unique<nvxRescale::Editor> (*processor, std::move (product), "VANTORELLI",
                                                       juce::Font (18.0f));
        host.addAndMakeVisible (*editor);
        // The window starts at the editor's size; later changes reach it through
        // childBoundsChanged.
        host.setSize (editor->getWidth(), editor->getHeight());
        ignoreXErrors();
        host.addToDesktop (0);
        host.setVisible (true);
        // Lets any request made while opening, such as a remembered size, be seen and confirmed
        // before the test begins.
        settle();
    }

    nvxRescale::Surface& surface() { return editor->getSurface(); }

    // Calls timerCallback directly after moving the clock, so a tick never waits on a real timer;
    // the default 200 ms is the step the confirmation tests count in.
    void tick (int ms = 200)
    {
        clock.advance (ms);
        surface().timerCallback();
    }

    // Ticks until no size request is pending.
    void settle()
    {
        // At most 20 ticks, 4 s of clock time at the default step.
        for (int i = 0; i < 20 && surface().getPendingPercent() != 0; ++i)
            tick();
    }

    juce::Rectangle<int> editorSize() const { return { editor->getWidth(), editor->getHeight() }; }
    // Integer arithmetic: 752 × 75 / 100 = 564.
    static juce::Rectangle<int> sizeAt (int percent) { return { baseW * percent / 100, baseH * percent / 100 }; }

    juce::File settingsFile() const { return nvxRescale::getSettingsFile ("Rescale-VANTORELLI"); }
    // Gives 0 when no file exists, a value readSavedPercent does not return for a missing file (it
    // gives 100), so 0 means nothing was written.
    int storedPercent() const { return settingsFile().existsAsFile() ? nvxRescale::readSavedPercent (settingsFile()) : 0; }

    std::vector<std::pair<int, bool>> menuRows()
    {
        std::vector<std::pair<int, bool>> rows;
        // Empty when no menu exists.
        if (auto* menu = surface().getMenu())
            for (auto* row : menu->rows)
                rows.emplace_back (row->percent, row->isEnabled());
        return rows;
    }

    // Declared first, so the app-data folder is in place before the processor and editor and is
    // torn down after them; the display override likewise outlives the later-declared editor.
    ScopedAppDataFolder appData;
    ManualClock clock { 0xFFFFFFFFu - 300.0 }; // the 32-bit counter wraps during the tests
    ScopedDisplay display { { 0, 0, 1280, 1024 } };
    std::unique_ptr<VantorelliAudioProcessor> processor = makeProcessorAs (juce::AudioProcessor::wrapperType_VST3);
    HostWindow host;
    std::unique_ptr<nvxRescale::Editor> editor;
    juce::Component* content = nullptr;
};
} // namespace

TEST_F (UiRescale, EachSizeScalesTheContentByOneTransform)
{
    // A display large enough for every table size.
    open ({ 0, 0, 4000, 3000 });
    EXPECT_EQ (surface().getCurrentPercent(), 100);

    for (const int percent : { 75, 100, 150, 200 })
    {
        surface().applyScale (percent, false);
        settle();

        const auto scale = static_cast<float> (percent) / 100.0f;
        EXPECT_EQ (surface().getCurrentPercent(), percent);
        EXPECT_EQ (editorSize(), sizeAt (percent));
        // At every percent tested, the surface fills the editor, while the content keeps its base
        // size and is scaled only by its transform.
        EXPECT_EQ (surface().getBounds(), editor->getLocalBounds());
        EXPECT_EQ (content->getTransform(), juce::AffineTransform::scale (scale)) << percent;
        EXPECT_EQ (content->getBoundsInParent(), sizeAt (percent));
        // The resize button keeps its unscaled bounds at (716, 446) and carries the same scale, so
        // it lands in the scaled corner.
        EXPECT_EQ (surface().getResizeButton().getBounds(), juce::Rectangle<int> (baseW - 36, baseH - 34, 28, 28));
        EXPECT_EQ (surface().getResizeButton().getTransform(), juce::AffineTransform::scale (scale));
    }

    surface().applyScale (125, false); // not a table size
    // 125 is not in the table, so the request becomes 100.
    EXPECT_EQ (surface().getPendingPercent(), 100);
    EXPECT_EQ (storedPercent(), 0); // nothing written without a menu choice
}

TEST_F (UiRescale, MenuOffersTheSizesThatFitTheDisplay)
{
    struct Case
    {
        int width, height;
        std::vector<std::pair<int, bool>> rows;
        int current; // opened at the default 100 %, or what fits
    };

    const Case cases[] = {
        { 4000, 3000, { { 75, true }, { 100, true }, { 150, true }, { 200, true } }, 100 },
        { 1280, 1024, { { 75, true }, { 100, true }, { 150, true } }, 100 },
        { 900, 600, { { 75, true }, { 100, true } }, 100 },
        { 600, 400, { { 75, false } }, 75 }, // not even 75 % fits: asked for all the same
    };

    // 1280 × 1024 drops 200 %, whose 1504 px width exceeds the display; 900 × 600 drops 150 %, at
    // 1128 × 720.
    for (const auto& c : cases)
    {
        open ({ 0, 0, c.width, c.height });
        surface().showMenu();

        EXPECT_EQ (menuRows(), c.rows) << c.width << " x " << c.height;
        EXPECT_EQ (surface().getCurrentPercent(), c.current);
        EXPECT_EQ (editorSize(), sizeAt (c.current));
        ASSERT_NE (surface().getMenuBox(), nullptr);
        // Rows are 32 px each plus 8: four rows give 136, placed at y = 480 − 136 − 8 = 336 and x
        // = 632, so the right edge 712 sits 4 px left of the resize button. These are base
        // coordinates, the same at 75 %.
        const auto menuHeight = 32 * static_cast<int> (c.rows.size()) + 8;
        EXPECT_EQ (surface().getMenuBox()->getBounds(), juce::Rectangle<int> (716 - 84, baseH - menuHeight - 8, 80, menuHeight));
        for (auto* row : surface().getMenu()->rows)
            EXPECT_EQ (row->ticked, row->percent == c.current) << row->getName();

        // Destroys the editor before the next case, so each case opens fresh against its own
        // display.
        editor.reset();
    }
}

TEST_F (UiRescale, HostMustShowASizeOnTwoTicksAndIsReaskedAfterGivingUp)
{
    open();

    // A host that ignores the request: the last size it showed is asked for again after 1500 ms.
    host.adopts = false;
    // true asks for the choice to be saved; the editor takes the new size at once even though the
    // window does not.
    surface().applyScale (150, true);
    EXPECT_EQ (editorSize(), sizeAt (150));

    for (int elapsed = 200; elapsed <= 1400; elapsed += 200)
    {
        tick();
        EXPECT_EQ (surface().getPendingPercent(), 150) << elapsed << " ms";
    }

    // The tick at 1600 ms is the first beyond the limit: the request is dropped, the editor
    // returns to its 100 % size and the file stays unwritten.
    tick(); // 1600 ms
    EXPECT_EQ (surface().getPendingPercent(), 0);
    EXPECT_EQ (surface().getCurrentPercent(), 100);
    EXPECT_EQ (editorSize(), sizeAt (100));
    EXPECT_EQ (storedPercent(), 0);

    // A host that follows: one tick sees it, the second confirms and remembers the choice.
    host.adopts = true;
    surface().applyScale (150, true);
    // One sighting is not enough to save.
    tick();
    EXPECT_EQ (surface().getPendingPercent(), 150);
    EXPECT_EQ (storedPercent(), 0);
    tick();
    EXPECT_EQ (surface().getCurrentPercent(), 150);
    EXPECT_EQ (surface().getSavedPercent(), 150);
    EXPECT_EQ (storedPercent(), 150);

    // The next editor opens at the remembered size.
    editor.reset();
    // open() settles, so the remembered 150 % has already been requested and confirmed here.
    open();
    EXPECT_EQ (surface().getSavedPercent(), 150);
    EXPECT_EQ (editorSize(), sizeAt (150));
}

TEST_F (UiRescale, MenuChoiceIsConfirmedOnlyAfterAnIdleIntervalWhileTheMenuFades)
{
    open();
    surface().showMenu();
    tick (250);
    ASSERT_EQ (surface().getMenuState(), nvxRescale::Surface::menuOpen);

    // Choosing 150 % starts the fade-out, so the surface ticks every 16 ms for a while.
    surface().getMenu()->rows[2]->onClick();
    ASSERT_EQ (surface().getMenuState(), nvxRescale::Surface::menuClosing);
    EXPECT_EQ (editorSize(), sizeAt (150));

    // The first fast tick sees the host at 150 %; no later tick within 200 ms of it confirms.
    for (int elapsed = 16; elapsed <= 208; elapsed += 16)
    {
        tick (16);
        EXPECT_EQ (surface().getPendingPercent(), 150) << elapsed << " ms";
        EXPECT_EQ (surface().getCurrentPercent(), 100) << elapsed << " ms";
        EXPECT_EQ (storedPercent(), 0) << elapsed << " ms";
    }

    // Sighted at 16 ms, the tick at 208 ms came only 192 ms later; this tick at 224 ms is 208 ms
    // later and confirms.
    tick (16); // 200 ms after the first sighting
    EXPECT_EQ (surface().getPendingPercent(), 0);
    EXPECT_EQ (surface().getCurrentPercent(), 150);
    EXPECT_EQ (storedPercent(), 150);
}

TEST_F (UiRescale, FollowsTheHostAndShrinksOnceOnASmallerDisplay)
{
    open();

    // The host enlarges the window by itself: followed, not remembered.
    editor->setSize (sizeAt (150).getWidth(), sizeAt (150).getHeight());
    tick();
    EXPECT_EQ (surface().getCurrentPercent(), 150);
    EXPECT_EQ (storedPercent(), 0);

    // Moved to a display that cannot hold 150 %: shrunk to what fits, without saving.
    display.set (1000, 800);
    tick();
    EXPECT_EQ (surface().getPendingPercent(), 100);
    settle();
    EXPECT_EQ (surface().getCurrentPercent(), 100);
    EXPECT_EQ (storedPercent(), 0);

    // Back on a large display it stays where it is.
    display.set (4000, 3000);
    // Ten ticks, 2 s of clock time, without any growth back toward 150 %.
    for (int i = 0; i < 10; ++i)
        tick();
    EXPECT_EQ (surface().getCurrentPercent(), 100);
    EXPECT_EQ (surface().getPendingPercent(), 0);
}

TEST_F (UiRescale, MenuFadesInAndOutAndClicksOnStaleSizesChangeNothing)
{
    open();

    surface().applyScale (150, false);
    // The button is ignored while the 150 % request is pending; settle then confirms the request.
    surface().getResizeButton().onClick(); // while a request is pending: nothing
    EXPECT_EQ (surface().getMenuState(), nvxRescale::Surface::menuClosed);
    settle();

    surface().getResizeButton().onClick();
    auto* box = surface().getMenuBox();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (surface().getMenuState(), nvxRescale::Surface::menuOpening);
    // 125 of 250 ms gives 0.5. The closing check below expects 0.6 after 100 ms, a drop of 0.4, as
    // a straight-line fade gives; the 250 ms smoothstep would give about 0.35.
    tick (125);
    EXPECT_NEAR (box->getAlpha(), 0.5f, 0.01f);
    tick (125);
    EXPECT_EQ (surface().getMenuState(), nvxRescale::Surface::menuOpen);

    // Escape fades it out; a click on the button meanwhile fades the same menu back in.
    EXPECT_TRUE (box->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (surface().getMenuState(), nvxRescale::Surface::menuClosing);
    tick (100);
    EXPECT_NEAR (box->getAlpha(), 0.6f, 0.01f);
    // Reopening during the fade-out reuses the same box instead of building a new one.
    surface().getResizeButton().onClick();
    EXPECT_EQ (surface().getMenuBox(), box);
    EXPECT_EQ (surface().getMenuState(), nvxRescale::Surface::menuOpening);
    tick (250);

    // The display shrank after the menu opened: choosing 150 % only closes the menu.
    display.set (900, 600);
    surface().getMenu()->rows[2]->onClick();
    EXPECT_EQ (surface().getMenuState(), nvxRescale::Surface::menuClosing);
    EXPECT_EQ (surface().getPendingPercent(), 0);
    tick (250);
    // After the full 250 ms fade, the box is gone.
    EXPECT_EQ (surface().getMenuBox(), nullptr);
    EXPECT_EQ (surface().getMenuState(), nvxRescale::Surface::menuClosed);
}

TEST_F (UiRescale, ContentResizeKeepsTheSize)
{
    open();
    surface().applyScale (150, false);
    settle();

    content->setSize (800, 500);
    // 800 × 1.5 = 1200 and 500 × 1.5 = 750: the editor follows the content's new base size at the
    // current scale.
    EXPECT_EQ (editorSize(), juce::Rectangle<int> (1200, 750));
    EXPECT_EQ (content->getTransform(), juce::AffineTransform::scale (1.5f));
}

//==============================================================================
namespace
{
struct SettingsCase
{
    const char* what;
    FileKind kind;
    juce::MemoryBlock bytes;
    int percent;
};

juce::MemoryBlock joined (const juce::MemoryBlock& head, const juce::MemoryBlock& tail)
{
    juce::MemoryBlock block (head);
    block.append (tail.getData(), tail.getSize());
    return block;
}

juce::String propertiesText (const char* value)
{
    // Uses the element and attribute names of PropertiesFile's XML storage, with the percent as
    // the only value.
    return juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  <VALUE name=\"percent\" val=\"")
           + value + "\"/>\n</PROPERTIES>\n";
}

juce::MemoryBlock properties (const char* value) { return bytesOf (propertiesText (value)); }

// Every settings file the reader must survive, with the size it must give. None may hang it.
std::vector<SettingsCase> settingsCases()
{
    // setSize with true zero-fills the new bytes; the memsets then turn the padding of padded and
    // overSized into spaces, while huge keeps about a megabyte of zero bytes after the XML.
    auto padded = properties ("150");
    padded.setSize (4096, true);
    juce::MemoryBlock overSized (properties ("150"));
    overSized.setSize (4097, true);
    auto huge = properties ("150");
    huge.setSize (1 << 20, true);
    std::memset (static_cast<char*> (padded.getData()) + properties ("150").getSize(), ' ', 4096 - properties ("150").getSize());
    std::memset (static_cast<char*> (overSized.getData()) + properties ("150").getSize(), ' ', 4097 - properties ("150").getSize());

    // Three bytes, with an explicit length.
    const juce::MemoryBlock utf8Mark ("\xef\xbb\xbf", 3);
    juce::MemoryBlock utf16Text ("\xff\xfe", 2);
    // Writes each character low byte first after the two-byte mark; the text is ASCII, so every
    // high byte is zero.
    for (auto c : propertiesText ("75"))
    {
        const char pair[2] = { static_cast<char> (c & 0xff), static_cast<char> ((c >> 8) & 0xff) };
        utf16Text.append (pair, 2);
    }

    // 4096 bytes are read and 4097 rejected, so the limit includes exactly 4 KiB. Across these
    // cases, only plain table values, alone, after one leading mark or in UTF-16, give their own
    // percent; every other file gives 100. The invalid UTF-8 block is 12 + 2 + 13 = 27 bytes.
    return {
        { "75", FileKind::text, properties ("75"), 75 },
        { "150", FileKind::text, properties ("150"), 150 },
        { "200", FileKind::text, properties ("200"), 200 },
        { "just at 4 KiB", FileKind::text, padded, 150 },
        { "missing", FileKind::missing, {}, 100 },
        { "empty", FileKind::text, bytesOf (""), 100 },
        { "over 4 KiB", FileKind::text, overSized, 100 },
        { "huge", FileKind::text, huge, 100 },
        { "FIFO", FileKind::fifo, {}, 100 },
        { "folder", FileKind::folder, {}, 100 },
        { "out of the table", FileKind::text, properties ("125"), 100 },
        { "negative", FileKind::text, properties ("-150"), 100 },
        { "wrong type", FileKind::text, properties ("large"), 100 },
        { "fraction", FileKind::text, properties ("150.5"), 100 },
        { "trailing text", FileKind::text, properties ("150abc"), 100 },
        { "other key", FileKind::text, bytesOf ("<PROPERTIES><VALUE name=\"scale\" val=\"150\"/></PROPERTIES>"), 100 },
        { "other root", FileKind::text, bytesOf ("<SETTINGS><VALUE name=\"percent\" val=\"150\"/></SETTINGS>"), 100 },
        { "DOCTYPE", FileKind::text,
          bytesOf ("<!DOCTYPE PROPERTIES [<!ENTITY p \"150\">]><PROPERTIES><VALUE name=\"percent\" val=\"&p;\"/></PROPERTIES>"), 100 },
        { "not XML", FileKind::text, bytesOf ("percent=150"), 100 },
        { "invalid UTF-8", FileKind::text, juce::MemoryBlock ("<PROPERTIES>\xff\xfe</PROPERTIES>", 27), 100 },
        // JUCE's own reader loops forever on this one and steps past the end of the next two.
        { "processing instruction followed by text", FileKind::text, bytesOf ("<PROPERTIES><?x?>a</PROPERTIES>"), 100 },
        { "processing instruction followed by text after the value", FileKind::text,
          bytesOf ("<PROPERTIES><VALUE name=\"percent\" val=\"150\"/><?x?>a</PROPERTIES>"), 100 },
        { "cut hexadecimal reference", FileKind::text, bytesOf ("<PROPERTIES><VALUE name=\"percent\" val=\"&#x31"), 100 },
        { "cut hexadecimal reference in the value", FileKind::text,
          bytesOf ("<PROPERTIES><VALUE name=\"percent\" val=\"150\"/>&#x31"), 100 },
        { "UTF-8 byte order mark", FileKind::text, joined (utf8Mark, properties ("150")), 150 },
        { "UTF-8 byte order mark alone", FileKind::text, utf8Mark, 100 },
        { "two UTF-8 byte order marks", FileKind::text, joined (utf8Mark, joined (utf8Mark, properties ("150"))), 100 },
        { "UTF-16 with its byte order mark", FileKind::text, utf16Text, 75 },
    };
}
} // namespace

TEST (UiRescaleSettings, OnlyAPlainStoredTableSizeIsTaken)
{
    ScopedAppDataFolder appData;
    const auto file = nvxRescale::getSettingsFile ("Rescale-VANTORELLI");
    // The file name and its parent folder follow from the key passed in.
    EXPECT_EQ (file.getFileName(), "Rescale-VANTORELLI.settings");
    EXPECT_EQ (file.getParentDirectory().getFileName(), "Norvix");

    for (const auto& c : settingsCases())
    {
        makeFileOfKind (file, c.kind, c.bytes);
        // Built after the file, so the guard covers the read alone.
        const HangGuard guard (c.what);
        EXPECT_EQ (nvxRescale::readSavedPercent (file), c.percent) << c.what;
    }
}

// The window reads the settings file as it opens: with any file in place it opens, at the size
// the file gives.
TEST (UiRescaleSettings, TheWindowOpensWithEverySettingsFile)
{
    ScopedAppDataFolder appData;
    const auto file = nvxRescale::getSettingsFile ("Rescale-VANTORELLI");
    VantorelliAudioProcessor processor;
    // 1920 × 1200 holds every percent the cases yield, so the editor width must match the file's
    // percent exactly.
    ScopedDisplay display ({ 0, 0, 1920, 1200 });

    for (const auto& c : settingsCases())
    {
        makeFileOfKind (file, c.kind, c.bytes);
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        {
            const HangGuard guard (c.what);
            // createEditor reads the settings file while it builds the editor, so the guard wraps
            // construction.
            editor.reset (processor.createEditor());
        }
        ASSERT_NE (editor, nullptr) << c.what;
        EXPECT_EQ (editor->getWidth(), nvxRescale::scaledSize (baseW, c.percent)) << c.what;
        // The processor is told before the editor is deleted.
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }
}

TEST (UiRescaleSettings, WrittenFileIsAPropertiesFile)
{
    ScopedAppDataFolder appData;
    const auto file = nvxRescale::getSettingsFile ("Rescale-VANTORELLI");

    // First a round trip through this code's own writer and reader.
    ASSERT_TRUE (nvxRescale::writeSavedPercent (file, 200));
    EXPECT_EQ (nvxRescale::readSavedPercent (file), 200);

    // Then JUCE's PropertiesFile in XML form must read the same value.
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    juce::PropertiesFile read (file, options);
    EXPECT_EQ (read.getIntValue ("percent"), 200);

    // And a file JUCE's properties class wrote is read back.
    read.setValue ("percent", 75);
    ASSERT_TRUE (read.saveIfNeeded());
    EXPECT_EQ (nvxRescale::readSavedPercent (file), 75);
}
