#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// Readers for XML and encoded blocks that come from outside the plug-in (preset files, host
// chunks, pasted states). They refuse anything that could make the parser open other files,
// recurse without bound or allocate more than the input justifies.
namespace vantorelli
{
// Largest preset file the plug-in reads; real presets are under 2 KB.
inline constexpr juce::int64 maxPresetFileBytes = 256 * 1024;

// Most markup ('<' characters) accepted in one document; real presets and chunks hold under 20.
inline constexpr int maxXmlMarkupCount = 256;

// Parses XML text, refusing document type declarations, stray processing instructions and
// more markup than any of the plug-in's formats holds.
std::unique_ptr<juce::XmlElement> parseXmlText (const juce::String& text);

// Reads JUCE's binary XML form (as written by AudioProcessor::copyXmlToBinary) through parseXmlText.
std::unique_ptr<juce::XmlElement> parseBinaryXml (const void* data, size_t sizeInBytes);
std::unique_ptr<juce::XmlElement> parseBinaryXml (const juce::MemoryBlock& block);

// Reads a whole text file of at most maxBytes; false when it is larger or cannot be read.
bool readTextFileWithLimit (const juce::File& file, juce::int64 maxBytes, juce::String& text);

// MemoryBlock::fromBase64Encoding, after checking that the declared size fits the text.
bool decodeBase64Block (const juce::String& text, juce::MemoryBlock& block);

// ValueTree::fromXml without the "base64:" attribute form, whose decoding trusts the size it declares.
juce::ValueTree treeFromXml (const juce::XmlElement& xml);
} // namespace vantorelli
