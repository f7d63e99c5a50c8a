/*
 * Checks the generated resource tables against fixed reference data that every test walks: `table`
 * and `presets`. The first test requires the thirty entries to sit in the same order in both the
 * name list and the original-filename list, and each lookup to return the listed byte count.
 * Further tests cover exact-name-only lookup, hash collisions between names, PNG header dimensions
 * and factory presets. Each factory preset must equal, byte for byte, XML rebuilt from a fixed
 * parameter template.
 */
#include "EmbeddedResources.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <set>

namespace
{
// Hash of a resource name as the lookup computes it: bytes taken as signed, 32-bit wrap.
std::uint32_t nameHash (const char* name)
{
    std::uint32_t hash = 0;
    // Each byte is sign-extended before it is added, so a byte of 0x80 or above adds a negative
    // amount and the sum wraps modulo 2^32. Plain ASCII is unaffected: "ab" gives 0*31+97 = 97,
    // then 97*31+98 = 3105.
    for (; *name != 0; ++name)
        hash = hash * 31u + static_cast<std::uint32_t> (static_cast<std::int32_t> (static_cast<signed char> (*name)));
    return hash;
}

// One expected resource: its identifier in the generated list, the file it came from, and either
// an exact byte size or, for PNGs, the pixel size its header must carry.
struct ResourceEntry
{
    const char* name;
    const char* file;
    int size; // 0 where only the pixel size is fixed
    // A width of zero marks an entry that is not an image, and ImagesHaveTheirPixelSizes skips it.
    int width = 0, height = 0;
};

// The order must match namedResourceList index for index, and the names must keep their exact
// letter case, since lookup is case sensitive.
const ResourceEntry table[] = {
    { "_808__Bass_Smasher_nvx", "808 & Bass Smasher.nvx", 637 },
    { "_808_Juice_nvx", "808 Juice.nvx", 637 },
    { "A_Taste_Of_Diode_nvx", "A Taste Of Diode.nvx", 637 },
    { "A_Taste_Of_Tube_nvx", "A Taste Of Tube.nvx", 637 },
    { "Default_nvx", "Default.nvx", 608 },
    { "Dirty_Sides_nvx", "Dirty Sides.nvx", 650 },
    { "Get_That_Loop_Singing_nvx", "Get That Loop Singing.nvx", 652 },
    { "Kick_Clip_nvx", "Kick Clip.nvx", 651 },
    { "Master_Push_nvx", "Master Push.nvx", 653 },
    { "Mix_Bus_Centre_Focus_nvx", "Mix Bus Centre Focus.nvx", 652 },
    { "Sample_Revitalised_nvx", "Sample Revitalised.nvx", 652 },
    { "Smashed_Rooms_nvx", "Smashed Rooms.nvx", 637 },
    { "Snare_Crack_nvx", "Snare Crack.nvx", 652 },
    { "Subtle_Tube_Colour_nvx", "Subtle Tube Colour.nvx", 637 },
    { "Tracking_Drums_nvx", "Tracking Drums.nvx", 638 },
    { "Very_Excited_Bass_nvx", "Very Excited Bass.nvx", 650 },
    { "VANTORELLI_GRID_png", "VANTORELLI GRID.png", 0, 2470, 1634 },
    { "VANTORELLI_SLIDER_BLUE_png", "VANTORELLI_SLIDER_BLUE.png", 0, 80, 78 },
    { "VANTORELLI_SLIDER_WHITE_png", "VANTORELLI_SLIDER_WHITE.png", 0, 48, 78 },
    { "VANTORELLI_BG_png", "VANTORELLI_BG.png", 0, 1504, 960 },
    { "VANTORELLI_BG_MONO_png", "VANTORELLI_BG_MONO.png", 0, 1504, 960 },
    { "VANTORELLI_KNOB_BLACK_png", "VANTORELLI_KNOB_BLACK.png", 0, 128, 128 },
    { "vantorelli_KNOB_ORANGE_png", "vantorelli_KNOB_ORANGE.png", 0, 128, 128 },
    { "VANTORELLI_KNOB_RED_png", "VANTORELLI_KNOB_RED.png", 0, 256, 256 },
    { "VANTORELLI_KNOB_WHITE_png", "VANTORELLI_KNOB_WHITE.png", 0, 256, 256 },
    { "vantorelli_SLIDER_png", "vantorelli_SLIDER.png", 0, 80, 48 },
    { "JostBlack_ttf", "JostBlack.ttf", 61692 },
    { "MontserratBold_ttf", "MontserratBold.ttf", 335788 },
    { "MontserratLight_ttf", "MontserratLight.ttf", 330888 },
    { "MontserratMedium_ttf", "MontserratMedium.ttf", 330872 },
};

TEST (EmbeddedResources, TablesListThirtyResourcesInOrder)
{
    // Both counts are asserted before the loop, so indices 0 to 29 never read past either array.
    ASSERT_EQ (EmbeddedResources::namedResourceListSize, 30);
    ASSERT_EQ (std::size (table), 30u);

    for (int i = 0; i < 30; ++i)
    {
        EXPECT_STREQ (EmbeddedResources::namedResourceList[i], table[i].name);
        EXPECT_STREQ (EmbeddedResources::originalFilenames[i], table[i].file);

        // Size starts at -1 so that a lookup which leaves it unset cannot pass the "greater than
        // zero" branch.
        int size = -1;
        const auto* data = EmbeddedResources::getNamedResource (table[i].name, size);
        ASSERT_NE (data, nullptr) << table[i].name;
        // A listed size of 0 selects the weaker check, used for the images, whose byte counts are
        // not pinned.
        if (table[i].size != 0)
            EXPECT_EQ (size, table[i].size) << table[i].name;
        else
            EXPECT_GT (size, 0) << table[i].name;
    }
}

TEST (EmbeddedResources, LookupIsByExactNameOnly)
{
    int size = -1;
    const auto* data = EmbeddedResources::getNamedResource ("Default_nvx", size);
    ASSERT_NE (data, nullptr);
    EXPECT_EQ (size, 608);
    // The first five bytes show the preset is stored as plain XML text.
    EXPECT_TRUE (juce::String (data, 5) == "<?xml");

    // These are near misses: the original filename form, another letter case, the empty name and a
    // trailing space. Each must give null and also reset size to 0.
    for (const char* name : { "Default.nvx", "default_nvx", "", "Default_nvx " })
    {
        size = -1;
        EXPECT_EQ (EmbeddedResources::getNamedResource (name, size), nullptr) << name;
        EXPECT_EQ (size, 0) << name;
    }

    size = -1;
    // A null name follows the same rule as an unknown one: null data and size 0.
    EXPECT_EQ (EmbeddedResources::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
}

// The set reaches the table's size only if all thirty hashes differ, so any collision among the
// names fails here.
TEST (EmbeddedResources, NamesHaveDistinctHashes)
{
    std::set<std::uint32_t> hashes;
    for (const auto& entry : table)
        hashes.insert (nameHash (entry.name));
    EXPECT_EQ (hashes.size(), std::size (table));
}

TEST (EmbeddedResources, ImagesHaveTheirPixelSizes)
{
    for (const auto& entry : table)
    {
        if (entry.width == 0)
            continue;

        int size = 0;
        const auto* data = EmbeddedResources::getNamedResource (entry.name, size);

        // The PNG header holds the size big-endian at bytes 16..23, and the colour type at 25 (6 = RGBA).
        ASSERT_GE (size, 26);
        // Reading through unsigned char keeps each byte in 0..255, so the shifts below combine
        // positive values.
        const auto* bytes = reinterpret_cast<const unsigned char*> (data);
        const auto be32 = [bytes] (int at) {
            // Combines four bytes most significant first: the bytes 00 00 05 E0 give 1504.
            return (bytes[at] << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3];
        };
        EXPECT_EQ (be32 (16), entry.width) << entry.name;
        EXPECT_EQ (be32 (20), entry.height) << entry.name;
        // Byte 24 is the bit depth per channel, required here to be 8.
        EXPECT_EQ (bytes[24], 8) << entry.name;
        EXPECT_EQ (bytes[25], 6) << entry.name;
    }
}

//==============================================================================
// The factory presets: fourteen PARAM lines in host order, the common values fixed.
struct PresetValues
{
    const char* name;
    // These are the values that differ between presets, held as the exact text the file stores, so
    // "0" instead of "0.0" would fail the byte comparison.
    const char *mid, *side, *oversampling, *ceiling, *drive, *mode, *dualMono, *hpf;
};

// Each name here must also appear in `table`; the getNamedResource call below asserts that it
// resolves.
const PresetValues presets[] = {
    { "_808__Bass_Smasher_nvx", "0.0", "0.0", "0.0", "-2.265186309814453", "49.95999908447266", "6.0", "0.0", "0.0" },
    { "_808_Juice_nvx", "0.0", "0.0", "0.0", "-2.265186309814453", "9.739999771118164", "2.0", "0.0", "0.0" },
    { "A_Taste_Of_Diode_nvx", "0.0", "0.0", "0.0", "-2.265186309814453", "14.65999984741211", "4.0", "0.0", "0.0" },
    { "A_Taste_Of_Tube_nvx", "0.0", "0.0", "0.0", "-2.265186309814453", "14.65999984741211", "2.0", "0.0", "0.0" },
    { "Default_nvx", "0.0", "0.0", "0.0", "0.0", "0.0", "0.0", "0.0", "0.0" },
    { "Dirty_Sides_nvx", "0.0", "2.045436859130859", "0.0", "-1.03593635559082", "14.67999935150146", "4.0", "0.0", "0.0" },
    { "Get_That_Loop_Singing_nvx", "0.0", "1.229062557220459", "2.0", "-0.5235013961791992", "50.36999893188477", "4.0", "1.0", "0.0" },
    { "Kick_Clip_nvx", "0.0", "0.0", "0.0", "-0.9907464981079102", "25.1299991607666", "3.0", "0.0", "99.61915588378906" },
    { "Master_Push_nvx", "0.0", "0.9631862640380859", "2.0", "-0.9909353256225586", "9.949999809265137", "6.0", "0.0", "0.0" },
    { "Mix_Bus_Centre_Focus_nvx", "1.986937522888184", "0.0", "2.0", "-0.9909353256225586", "9.949999809265137", "1.0", "0.0", "0.0" },
    { "Sample_Revitalised_nvx", "0.0", "1.229062557220459", "2.0", "-0.9903745651245117", "20.02000045776367", "2.0", "1.0", "0.0" },
    { "Smashed_Rooms_nvx", "0.0", "0.0", "2.0", "-4.016439914703369", "89.63999938964844", "9.0", "1.0", "0.0" },
    { "Snare_Crack_nvx", "0.0", "0.0", "0.0", "-0.9761209487915039", "49.62999725341797", "5.0", "0.0", "99.61915588378906" },
    { "Subtle_Tube_Colour_nvx", "0.0", "0.0", "0.0", "-1.038376808166504", "5.119999885559082", "2.0", "0.0", "0.0" },
    { "Tracking_Drums_nvx", "0.0", "0.0", "2.0", "-0.9890642166137695", "20.43999862670898", "2.0", "0.0", "0.0" },
    { "Very_Excited_Bass_nvx", "0.0", "0.0", "0.0", "-2.97824764251709", "69.83000183105469", "8.0", "0.0", "99.61915588378906" },
};

TEST (EmbeddedResources, FactoryPresetsAreByteExact)
{
    for (const auto& p : presets)
    {
        juce::String expected;
        // The declaration, the blank line and the root tag must match character for character,
        // because the whole text is compared at once.
        expected << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<VANTORELLIParams>\n";
        // This array's order is the order the PARAM lines must appear in the file; the fixed
        // values common to every preset are written inline.
        const std::pair<const char*, const char*> params[] = {
            { "Bypass", "0.0" },        { "Input", "0.0" },     { "Output", "0.0" },
            { "MidVolume", p.mid },     { "SideVolume", p.side }, { "MSPostClip", "0.0" },
            { "SafeLimiterMode", "1.0" }, { "Oversampling", p.oversampling }, { "Ceiling", p.ceiling },
            { "Drive", p.drive },       { "ClipMode", p.mode }, { "DualMono", p.dualMono },
            { "OutputHPF", p.hpf },     { "OutputLPF", "20000.0" },
        };
        // Each PARAM line is indented by two spaces and ends with a newline.
        for (const auto& [id, value] : params)
            expected << "  <PARAM id=\"" << id << "\" value=\"" << value << "\"/>\n";
        expected << "</VANTORELLIParams>\n";

        int size = 0;
        const auto* data = EmbeddedResources::getNamedResource (p.name, size);
        ASSERT_NE (data, nullptr) << p.name;
        // The data is decoded from exactly `size` bytes, so no terminating zero is assumed in the
        // resource.
        EXPECT_EQ (juce::String::fromUTF8 (data, size), expected) << p.name;
    }
}
} // namespace
