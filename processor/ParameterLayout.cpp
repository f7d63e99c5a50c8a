#include "processor/ParameterLayout.h"

#include "processor/ParameterText.h"

#include <atomic>
#include <cmath>
#include <type_traits>
#include <utility>

namespace vantorelli
{
namespace
{
    // A switch is on from half-way up, as VST3 reads a parameter of one step and as
    // juce::AudioParameterBool::get reads it.
    float switchStep (float, float, float v) { return v >= 0.5f ? 1.0f : 0.0f; }

    // Every value reaches a parameter through its setValue, whoever sends it: the host, a
    // control, a restored state. JUCE clamps what lies out of range but keeps NaN (and the
    // switch keeps anything), so each parameter mends its value right after it was set, before
    // any listener reads it: NaN keeps the last sound value (at first the default), anything
    // else is clamped to the normalised range, and a switch goes to off or on as it reads the
    // value, so that what the host reads back is what the switch does. A switch's range snaps
    // to that step too: whoever converts a value through the range without setting it (the
    // VST3 controller while the host plays) learns what the switch holds for it.
    template <typename Base, typename Changed>
    class SanitisedParameter final : public Base
    {
    public:
        template <typename... Args>
        explicit SanitisedParameter (Args&&... args)
            : Base (std::forward<Args> (args)...), lastSound (parameter().getDefaultValue())
        {
        }

        const juce::NormalisableRange<float>& getNormalisableRange() const override
        {
            if constexpr (isSwitch)
                return switchRange;
            else
                return Base::getNormalisableRange();
        }

    protected:
        void valueChanged (Changed) override
        {
            auto& p = parameter();
            const auto current = p.getValue();
            const auto legal = legalValue (current);

            if (legal != current) // NaN included
                p.setValue (legal);
            else
                lastSound.store (current, std::memory_order_relaxed);
        }

    private:
        juce::AudioProcessorParameter& parameter() noexcept { return *this; }

        float legalValue (float sent) const noexcept
        {
            if (std::isnan (sent))
                return lastSound.load (std::memory_order_relaxed);

            const auto clamped = juce::jlimit (0.0f, 1.0f, sent);

            if constexpr (isSwitch)
                return switchRange.snapToLegalValue (clamped);

            return clamped;
        }

        static constexpr bool isSwitch = std::is_same_v<Changed, bool>;
        const juce::NormalisableRange<float> switchRange { 0.0f, 1.0f, nullptr, nullptr, switchStep };
        std::atomic<float> lastSound;
    };

    // JUCE's choice range turns NaN into the first choice before any hook could see it, so a
    // choice reads its value through a range of its own: the same steps, with NaN mapped to the
    // choice it holds, and a value half-way between two steps taking the upper one (JUCE's
    // rounding takes the even one), as VST3 reads a parameter of one step at 0.5.
    class ChoiceKeepingItsIndex final : public juce::AudioParameterChoice
    {
    public:
        template <typename... Args>
        explicit ChoiceKeepingItsIndex (Args&&... args)
            : juce::AudioParameterChoice (std::forward<Args> (args)...),
              keepingRange (0.0f, static_cast<float> (choices.size() - 1),
                            [this] (float, float end, float x) { return std::isnan (x) ? static_cast<float> (getIndex()) : std::floor (juce::jlimit (0.0f, end, x * end) + 0.5f); },
                            [] (float, float end, float v) { return juce::jlimit (0.0f, 1.0f, v / end); },
                            [] (float start, float end, float v) { return static_cast<float> (juce::roundToInt (juce::jlimit (start, end, v))); })
        {
            keepingRange.interval = 1.0f;
        }

        const juce::NormalisableRange<float>& getNormalisableRange() const override { return keepingRange; }

    private:
        juce::NormalisableRange<float> keepingRange;
    };

    float clampf (float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

    juce::NormalisableRange<float> makeRemappedRange (float start, float end,
                                                      float (*from0To1) (float, float, float),
                                                      float (*to0To1) (float, float, float))
    {
        return juce::NormalisableRange<float> (start, end, from0To1, to0To1, nullptr);
    }
} // namespace

// Ceiling, -48..0 dB, -12 dB at the middle of the travel.
float ceilingRangeFrom0To1 (float, float, float x)
{
    x = clampf (x, 0.0f, 1.0f);
    if (x <= 0.5f)
        return x * 36.0f * 2.0f - 48.0f;
    return (x - 0.5f) * 12.0f * 2.0f - 12.0f;
}

float ceilingRangeTo0To1 (float, float, float v)
{
    v = clampf (v, -48.0f, 0.0f);
    if (v <= -12.0f)
        return (v + 48.0f) * 0.5f / 36.0f;
    return (v + 12.0f) * 0.5f / 12.0f + 0.5f;
}

// Mid/side, -61..12 dB; the bottom 0.005 of travel is the "Off" zone, 0 dB at the middle.
float midSideRangeFrom0To1 (float, float, float x)
{
    if (x < 0.0f)
        return -61.0f;
    x = std::min (x, 1.0f);
    if (x <= 0.005f)
        return x / 0.005f - 61.0f;
    if (x <= 0.5f)
        return (x - 0.005f) * 60.0f / 0.495f - 60.0f;
    return (x - 0.5f) * 12.0f * 2.0f;
}

float midSideRangeTo0To1 (float, float, float v)
{
    v = clampf (v, -61.0f, 12.0f);
    if (v <= -60.0f)
        return (v + 61.0f) * 0.005f;
    if (v <= 0.0f)
        return clampf ((v + 60.0f) * 0.495f / 60.0f + 0.005f, 0.005f, 0.5f);
    return clampf (v * 0.5f / 12.0f + 0.5f, 0.5f, 1.0f);
}

// High-pass, 0..500 Hz: "Off" zone, then linear to 100 Hz at the middle, exponential above.
float hpfRangeFrom0To1 (float, float, float x)
{
    x = clampf (x, 0.0f, 1.0f);
    if (x <= 0.005f)
        return x * 5.0f / 0.005f;
    if (x <= 0.5f)
        return (x - 0.005f) * 95.0f / 0.495f + 5.0f;
    return 100.0f * std::exp (std::log (5.0f) * (x - 0.5f) * 2.0f);
}

float hpfRangeTo0To1 (float, float, float v)
{
    v = clampf (v, 0.0f, 500.0f);
    if (v <= 5.0f)
        return v * 0.005f / 5.0f;
    if (v <= 100.0f)
        return clampf ((v - 5.0f) * 0.495f / 95.0f + 0.005f, 0.005f, 0.5f);
    return clampf ((std::log (v / 100.0f) / std::log (5.0f)) * 0.5f + 0.5f, 0.5f, 1.0f);
}

// Low-pass, 5..20000 Hz: linear to 5 kHz at the middle, exponential to 0.995, "Off" above.
float lpfRangeFrom0To1 (float, float, float x)
{
    x = clampf (x, 0.0f, 1.0f);
    if (x >= 0.995f)
        return 20000.0f;
    if (x <= 0.5f)
        return x * 4995.0f * 2.0f + 5.0f;
    return 5000.0f * std::exp (std::log (4.0f) * (x - 0.5f) / 0.495f);
}

float lpfRangeTo0To1 (float, float, float v)
{
    v = clampf (v, 5.0f, 20000.0f);
    if (v >= 19999.0f)
        return 1.0f;
    if (v <= 5000.0f)
        return clampf ((v - 5.0f) * 0.5f / 4995.0f, 0.0f, 0.5f);
    return clampf ((std::log (v / 5000.0f) / std::log (4.0f)) * 0.495f + 0.5f, 0.5f, 0.995f);
}

juce::NormalisableRange<float> makeCeilingRange() { return makeRemappedRange (-48.0f, 0.0f, ceilingRangeFrom0To1, ceilingRangeTo0To1); }
juce::NormalisableRange<float> makeMidSideRange() { return makeRemappedRange (-61.0f, 12.0f, midSideRangeFrom0To1, midSideRangeTo0To1); }
juce::NormalisableRange<float> makeHpfRange()     { return makeRemappedRange (0.0f, 500.0f, hpfRangeFrom0To1, hpfRangeTo0To1); }
juce::NormalisableRange<float> makeLpfRange()     { return makeRemappedRange (5.0f, 20000.0f, lpfRangeFrom0To1, lpfRangeTo0To1); }

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    using Float = SanitisedParameter<juce::AudioParameterFloat, float>;
    using Choice = ChoiceKeepingItsIndex;
    using Bool = SanitisedParameter<juce::AudioParameterBool, bool>;
    using FloatAttributes = juce::AudioParameterFloatAttributes;

    const auto id = [] (const char* name) { return juce::ParameterID { name, 0 }; };

    const auto withTexts = [] (juce::String (*toText) (float, int), float (*fromText) (const juce::String&), const char* label) {
        return FloatAttributes().withStringFromValueFunction (toText).withValueFromStringFunction (fromText).withLabel (label);
    };
    const auto decibelAttributes = withTexts (decibelValueToText, decibelTextToValue, "dB");
    const auto midSideAttributes = withTexts (midSideValueToText, midSideTextToValue, "dB");
    const auto hpfAttributes = withTexts (hpfValueToText, hpfTextToValue, "Hz");
    const auto lpfAttributes = withTexts (lpfValueToText, lpfTextToValue, "Hz");
    const auto bypassAttributes = juce::AudioParameterBoolAttributes()
                                      .withStringFromValueFunction (bypassValueToText)
                                      .withValueFromStringFunction (bypassTextToValue);

    const juce::NormalisableRange<float> gainRange (-24.0f, 24.0f, 0.0f, 1.0f);

    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    auto general = std::make_unique<juce::AudioProcessorParameterGroup> ("general", "General", "/");
    general->addChild (std::make_unique<Bool> (id ("Bypass"), "Bypass", false, bypassAttributes));
    general->addChild (std::make_unique<Float> (id ("Input"), "In", gainRange, 0.0f, decibelAttributes));
    general->addChild (std::make_unique<Float> (id ("Output"), "Out", gainRange, 0.0f, decibelAttributes));
    general->addChild (std::make_unique<Float> (id ("MidVolume"), "Mid", makeMidSideRange(), 0.0f, midSideAttributes));
    general->addChild (std::make_unique<Float> (id ("SideVolume"), "Side", makeMidSideRange(), 0.0f, midSideAttributes));
    layout.add (std::move (general));

    auto advanced = std::make_unique<juce::AudioProcessorParameterGroup> ("advanced", "Advanced", "/");
    advanced->addChild (std::make_unique<Choice> (id ("MSPostClip"), "M/S Positioning",
                                                  juce::StringArray { "Pre Clipping", "Post Clipping" }, 0));
    advanced->addChild (std::make_unique<Choice> (id ("SafeLimiterMode"), "Limiter Mode",
                                                  juce::StringArray { "Off", "Safe", "Aggro" }, 1));
    advanced->addChild (std::make_unique<Choice> (id ("Oversampling"), "Oversampling",
                                                  juce::StringArray { "ZERO", "HQ", "ULTRA" }, 0,
                                                  juce::AudioParameterChoiceAttributes().withAutomatable (false)));
    layout.add (std::move (advanced));

    auto clipping = std::make_unique<juce::AudioProcessorParameterGroup> ("clipping", "Clipping", "/");
    clipping->addChild (std::make_unique<Float> (id ("Ceiling"), "Ceiling", makeCeilingRange(), 0.0f, decibelAttributes));
    clipping->addChild (std::make_unique<Float> (id ("Drive"), "Drive",
                                                 juce::NormalisableRange<float> (0.0f, 100.0f, 0.01f, 1.0f), 0.0f));
    clipping->addChild (std::make_unique<Choice> (id ("ClipMode"), "Mode",
                                                  juce::StringArray { "Hard", "Soft", "Tube", "Tape", "Diode",
                                                                      "FET", "Iron", "Console", "Exciter", "Crush" },
                                                  0));
    clipping->addChild (std::make_unique<Choice> (id ("DualMono"), "Channel Mode (ignored in mono)",
                                                  juce::StringArray { "Stereo", "Dual Mono" }, 0));
    layout.add (std::move (clipping));

    auto eq = std::make_unique<juce::AudioProcessorParameterGroup> ("eq", "EQ", "/");
    eq->addChild (std::make_unique<Float> (id ("OutputHPF"), "HPF", makeHpfRange(), 0.0f, hpfAttributes));
    eq->addChild (std::make_unique<Float> (id ("OutputLPF"), "LPF", makeLpfRange(), 20000.0f, lpfAttributes));
    layout.add (std::move (eq));

    return layout;
}
} // namespace vantorelli
