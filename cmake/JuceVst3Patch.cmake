# Debian's JUCE 7.0.5 VST3 wrapper, mended where a host would otherwise suffer. The mended copies
# are written into an overlay folder in the build tree: headers ahead of JUCE's own on the
# wrapper's include path, the wrapper's source in place of JUCE's. Each mend replaces a piece of
# JUCE's text that must occur exactly once; a JUCE whose text differs stops the configure, so it is
# never built unmended by accident.
include(JucePatching)

#---------------------------------------------------------------------------------------------------
# juce_VST3Common.h: the wrapper copies a bus's channel mapping (a std::vector inside) on every
# process call, an allocation and a free on the audio thread; the copy becomes a reference.
vantorelli_read_juce_file("${JUCE_MODULES_DIR}/juce_audio_processors/format_types/juce_VST3Common.h" vst3_common)
vantorelli_mend(vst3_common juce_VST3Common.h "the channel mapping copy"
    "const auto mapping = map[busIndex];"
    "const auto& mapping = map[busIndex];")
vantorelli_write_overlay_file(juce_audio_processors/format_types/juce_VST3Common.h "${vst3_common}")

#---------------------------------------------------------------------------------------------------
# juce_VST3_Wrapper.cpp. A host value the plug-in's parameter does not take as sent (NaN, a value
# outside 0..1, one between a switch's or choice's steps) must reach nobody as sent: JUCE's
# wrapper hands the value it got to the host's view and back to the host, so the controller holds
# the parameter's own value instead and asks the host to read it again. And the private-data
# trailer at the end of a component state is trusted only where it fits inside the state.
set(vst3_wrapper_path "${JUCE_MODULES_DIR}/juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp")
vantorelli_read_juce_file("${vst3_wrapper_path}" vst3_wrapper)

# The VST2-compatible preset and bank loaders read offsets from the state unchecked; this build
# leaves them out (JUCE_VST3_CAN_REPLACE_VST2=0) and must not take them in unmended.
vantorelli_mend(vst3_wrapper juce_VST3_Wrapper.cpp "the VST2 state loaders"
[==[
#if JUCE_VST3_CAN_REPLACE_VST2

 #if ! JUCE_MSVC && ! defined (__cdecl)]==]
[==[
#if JUCE_VST3_CAN_REPLACE_VST2
 #error "the VST2-compatible state loaders read unchecked offsets: mend them before enabling JUCE_VST3_CAN_REPLACE_VST2"

 #if ! JUCE_MSVC && ! defined (__cdecl)]==])

# The wrapper's own bypass switch, which JUCE adds for the host, mends what it is sent too.
vantorelli_mend(vst3_wrapper juce_VST3_Wrapper.cpp "the wrapper's bypass parameter class"
[==[
class JuceAudioProcessor   : public Vst::IUnitInfo]==]
[==[
// The bypass switch the wrapper adds for the host: NaN leaves it where it was, any other value
// becomes off or on as the switch reads it (on from half-way up, as VST3 reads a parameter of
// one step), so that what a host reads back is what it does. Its range snaps to that step too,
// so that the controller can work out what the switch holds for a value without setting it.
class HostBypassParameter final : public AudioParameterBool
{
public:
    using AudioParameterBool::AudioParameterBool;

    const NormalisableRange<float>& getNormalisableRange() const override  { return switchRange; }

protected:
    void valueChanged (bool) override
    {
        auto& parameter = static_cast<AudioProcessorParameter&> (*this);
        const auto value = parameter.getValue();
        const auto legal = std::isnan (value) ? lastLegal.load (std::memory_order_relaxed)
                                              : switchRange.snapToLegalValue (jlimit (0.0f, 1.0f, value));

        if (legal != value) // NaN included
            parameter.setValue (legal);
        else
            lastLegal.store (value, std::memory_order_relaxed);
    }

private:
    const NormalisableRange<float> switchRange { 0.0f, 1.0f, nullptr, nullptr,
                                                 [] (float, float, float v) { return v >= 0.5f ? 1.0f : 0.0f; } };
    std::atomic<float> lastLegal { 0.0f };
};

class JuceAudioProcessor   : public Vst::IUnitInfo]==])
vantorelli_mend(vst3_wrapper juce_VST3_Wrapper.cpp "the wrapper's bypass parameter"
[==[
            ownedBypassParameter.reset (new AudioParameterBool ("byps", "Bypass", false));]==]
[==[
            ownedBypassParameter.reset (new HostBypassParameter ("byps", "Bypass", false));]==])

# Parameters that refused a host value on the audio thread, marked without a lock and answered on
# the host's UI thread, the next time the host sets a value.
vantorelli_mend(vst3_wrapper juce_VST3_Wrapper.cpp "the refused-value marks"
[==[
    bool isUsingManagedParameters() const noexcept    { return juceParameters.isUsingManagedParameters(); }]==]
[==[
    // The audio thread's refusal: the host hears the value held as an output change as well.
    void reportRefusedHostValue (Vst::ParamID paramID, float held)
    {
        const auto index = findCacheIndexForParamID (paramID);

        if (index >= 0)
        {
            cachedParamValues.set (index, held);
            refusedHostValues.set ((size_t) index, 1);
        }
    }

    template <typename Callback>
    void forAllRefusedHostValues (Callback&& callback)
    {
        refusedHostValues.ifSet ([&] (size_t index, uint32_t) { callback (vstParamIDs[(int) index]); });
    }

    bool isUsingManagedParameters() const noexcept    { return juceParameters.isUsingManagedParameters(); }]==])
vantorelli_mend(vst3_wrapper juce_VST3_Wrapper.cpp "the refused-value marks' size"
[==[
        cachedParamValues = CachedParamValues { { vstParamIDs.begin(), vstParamIDs.end() } };]==]
[==[
        cachedParamValues = CachedParamValues { { vstParamIDs.begin(), vstParamIDs.end() } };
        refusedHostValues = FlagCache<1> ((size_t) vstParamIDs.size());]==])
vantorelli_mend(vst3_wrapper juce_VST3_Wrapper.cpp "the refused-value marks' member"
[==[
    CachedParamValues cachedParamValues;]==]
[==[
    CachedParamValues cachedParamValues;
    FlagCache<1> refusedHostValues;]==])

vantorelli_mend(vst3_wrapper juce_VST3_Wrapper.cpp "the refusal test"
[==[
    param.setValueNotifyingHost (newValue);
}
]==]
[==[
    param.setValueNotifyingHost (newValue);
}

// A host value the parameter did not take as sent: not a number, outside 0..1, or between the
// steps of a switch or choice. The host's own view then shows what the plug-in does not hold.
static bool isRefusedHostValue (const AudioProcessorParameter& param, double sent, float held)
{
    return ! (sent >= 0.0 && sent <= 1.0) || (param.isDiscrete() && held != (float) sent);
}

// What a parameter holds once it is set to `value` (in 0..1), worked out without setting it: the
// value its range converts to and back, snapped to its step on the way.
static float heldValueFor (const AudioProcessorParameter& param, float value)
{
    if (auto* ranged = dynamic_cast<const RangedAudioParameter*> (&param))
        return ranged->convertTo0to1 (ranged->convertFrom0to1 (value));

    return value;
}
]==])

# The controller's path: it keeps the value the parameter holds, never the one sent. While the host
# plays, the audio thread sets the parameter later, from the host's queue; the controller works
# out meanwhile what the parameter will hold, through the parameter's own range.
vantorelli_mend(vst3_wrapper juce_VST3_Wrapper.cpp "the controller's parameter value"
[==[
        bool setNormalized (Vst::ParamValue v) override
        {
            v = jlimit (0.0, 1.0, v);

            if (v != valueNormalized)
            {
                valueNormalized = v;

                // Only update the AudioProcessor here if we're not playing,
                // otherwise we get parallel streams of parameter value updates
                // during playback
                if (! owner.vst3IsPlaying)
                    setValueAndNotifyIfChanged (param, (float) v);

                changed();
                return true;
            }

            return false;
        }]==]
[==[
        bool setNormalized (Vst::ParamValue v) override
        {
            const auto sent = v;
            v = jlimit (0.0, 1.0, v);

            if (v != valueNormalized)
            {
                // Only update the AudioProcessor here if we're not playing,
                // otherwise we get parallel streams of parameter value updates
                // during playback
                if (! owner.vst3IsPlaying)
                {
                    setValueAndNotifyIfChanged (param, (float) v);

                    // The parameter mends what it is sent; the controller holds what it holds.
                    if (const auto held = param.getValue(); held != (float) v)
                        v = held;
                }
                else if (std::isnan (v))
                {
                    v = valueNormalized;
                }
                else if (const auto held = heldValueFor (param, (float) v); held != (float) v)
                {
                    v = held;
                }
            }

            if (isRefusedHostValue (param, sent, (float) v))
                owner.hostValueRefused = true;

            if (v == valueNormalized)
                return false;

            valueNormalized = v;
            changed();
            return true;
        }]==])

# Changes the plug-in reports to the host carry the value its parameter holds.
vantorelli_mend(vst3_wrapper juce_VST3_Wrapper.cpp "the reported parameter value"
[==[
        if (inParameterChangedCallback || inSetState)
            return;
]==]
[==[
        if (inParameterChangedCallback || inSetState)
            return;

        // A parameter mends what it is sent; listeners hear the value as sent.
        if (vstParamId != audioProcessor->getProgramParamID())
            if (auto* param = audioProcessor->getParamForVSTParamID (vstParamId))
                newValue = param->getValue();
]==])

# When the host sets a value (on its UI thread), the controller takes the values the parameters
# hold for the audio thread's refusals, and after any refusal asks the host to read every value
# again, as JUCE does after a restored state. A refusal made while the host handles that request
# (a host may set its value again there) is answered once the handler has returned, by a request
# of its own, never from inside the handler; a host that sets a refused value again in every
# handler is asked a few times, not forever.
vantorelli_mend(vst3_wrapper juce_VST3_Wrapper.cpp "the answer to refusals"
[==[
    void setAudioProcessor (JuceAudioProcessor* audioProc)]==]
[==[
    tresult PLUGIN_API setParamNormalized (Vst::ParamID tag, Vst::ParamValue value) override
    {
        const auto result = EditController::setParamNormalized (tag, value);
        answerRefusedHostValues (tag);
        return result;
    }

    void setAudioProcessor (JuceAudioProcessor* audioProc)]==])
vantorelli_mend(vst3_wrapper juce_VST3_Wrapper.cpp "the held values of refusals"
[==[
    ComponentRestarter componentRestarter { *this };]==]
[==[
    ComponentRestarter componentRestarter { *this };

    // The controller held another value than the host set.
    std::atomic<bool> hostValueRefused { false };
    // The host is handling the request to read the values again that answers a refusal.
    bool answeringRefusal = false;
    // A value was refused while the host handled that request.
    bool refusedWhileAnswering = false;
    // Requests that answer one host call, the first included.
    static constexpr int maxRefusalAnswers = 4;

    void answerRefusedHostValues (Vst::ParamID justSet)
    {
        if (audioProcessor == nullptr)
            return;

        auto anyRefused = hostValueRefused.exchange (false);

        // The value the host has just set is newer than the audio thread's answer to an earlier one.
        audioProcessor->forAllRefusedHostValues ([&] (Vst::ParamID paramID)
        {
            if (paramID != justSet)
                if (auto* param = audioProcessor->getParamForVSTParamID (paramID))
                    EditController::setParamNormalized (paramID, param->getValue());

            anyRefused = true;
        });

        if (! anyRefused)
            return;

        if (answeringRefusal)
        {
            refusedWhileAnswering = true;
            return;
        }

        if (auto* handler = getComponentHandler())
        {
            const ScopedValueSetter<bool> answering (answeringRefusal, true);

            for (int answers = 0; answers < maxRefusalAnswers; ++answers)
            {
                refusedWhileAnswering = false;
                handler->restartComponent (Vst::kParamValuesChanged);

                if (! refusedWhileAnswering)
                    break;
            }
        }
    }]==])

# The audio thread's path: a refused value from the host's parameter queue is marked too, and the
# value held goes back to the host as an output change, which a host hands on to the controller.
# NaN sets nothing, as on the controller, which keeps the value it was given before: the block
# ends on the queue's last point that is a number, so that a value and then NaN in one block
# leave the processor where they leave the controller.
vantorelli_mend(vst3_wrapper juce_VST3_Wrapper.cpp "the parameter queue"
[==[
                    if (auto* param = comPluginInstance->getParamForVSTParamID (vstParamID))
                        setValueAndNotifyIfChanged (*param, (float) change->value);]==]
[==[
                    if (auto* param = comPluginInstance->getParamForVSTParamID (vstParamID))
                    {
                        for (auto point = numPoints - 1; point >= 0; --point)
                        {
                            if (const auto number = getPointFromQueue (paramQueue, point); number.hasValue() && ! std::isnan (number->value))
                            {
                                setValueAndNotifyIfChanged (*param, (float) number->value);
                                break;
                            }
                        }

                        if (const auto held = param->getValue(); isRefusedHostValue (*param, change->value, held))
                            comPluginInstance->reportRefusedHostValue (vstParamID, held);
                    }]==])

# The component state's trailer: int64 0, the private data, its size as int64, the marker.
vantorelli_mend(vst3_wrapper juce_VST3_Wrapper.cpp "the private-data trailer"
[==[
        auto size = (uint64) sizeAsInt;

        // Check if this data was written with a newer JUCE version
        // and if it has the JUCE private data magic code at the end
        auto jucePrivDataIdentifierSize = std::strlen (kJucePrivateDataIdentifier);

        if ((size_t) size >= jucePrivDataIdentifierSize + sizeof (int64))
        {
            auto buffer = static_cast<const char*> (data);

            String magic (CharPointer_UTF8 (buffer + size - jucePrivDataIdentifierSize),
                          CharPointer_UTF8 (buffer + size));

            if (magic == kJucePrivateDataIdentifier)
            {
                // found a JUCE private data section
                uint64 privateDataSize;

                std::memcpy (&privateDataSize,
                             buffer + ((size_t) size - jucePrivDataIdentifierSize - sizeof (uint64)),
                             sizeof (uint64));

                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);
                size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);

                if (privateDataSize > 0)
                    setJucePrivateStateInformation (buffer + size, static_cast<int> (privateDataSize));

                size -= sizeof (uint64);
            }
        }]==]
[==[
        auto size = sizeAsInt > 0 ? (uint64) sizeAsInt : 0;

        // Check if this data was written with a newer JUCE version
        // and if it has the JUCE private data magic code at the end.
        // A size that does not fit inside the state is no trailer: a damaged state then goes
        // to the processor whole, and the processor reads its own chunk from the front.
        const auto markerSize = (uint64) std::strlen (kJucePrivateDataIdentifier);
        const auto framingSize = markerSize + 2 * sizeof (uint64);
        auto buffer = static_cast<const char*> (data);

        if (size >= framingSize && std::memcmp (buffer + size - markerSize, kJucePrivateDataIdentifier, markerSize) == 0)
        {
            uint64 privateDataSize;

            std::memcpy (&privateDataSize,
                         buffer + (size - markerSize - sizeof (uint64)),
                         sizeof (uint64));

            privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);

            if (privateDataSize <= size - framingSize)
            {
                const auto privateDataStart = size - markerSize - sizeof (uint64) - privateDataSize;

                if (privateDataSize > 0)
                    setJucePrivateStateInformation (buffer + privateDataStart, static_cast<int> (privateDataSize));

                size = privateDataStart - sizeof (uint64);
            }
        }]==])

# The private data is read as a value tree only when it reads to its end within its bytes and
# holds no more than the wrapper can have written, with room.
vantorelli_mend(vst3_wrapper juce_VST3_Wrapper.cpp "the private data's reading"
[==[
                auto privateData = ValueTree::readFromData (data, static_cast<size_t> (sizeInBytes));]==]
[==[
                if (! ValueTreeDataCheck { data, static_cast<size_t> (sizeInBytes) }.isWithinWhatTheWrapperWrites())
                    return;

                auto privateData = ValueTree::readFromData (data, static_cast<size_t> (sizeInBytes));]==])
vantorelli_mend(vst3_wrapper juce_VST3_Wrapper.cpp "the private data's check"
[==[
class JuceVST3Component;

static thread_local bool inParameterChangedCallback = false;]==]
[==[
class JuceVST3Component;

// Follows bytes the way ValueTree::readFromStream and var::readFromStream read them, and says
// whether they could be read to the end without running out, without a negative count or size
// (JUCE's reader negates what it reads, -2^31 too), and without more than the wrapper's own
// private data can hold, with room: it writes one tree holding the bypass. Beyond that, JUCE's
// reader takes long: ValueTree reserves room for every child announced and var fills an array
// for every element, each property is added by a search through those read so far, and every
// new name enters a process-wide pool.
class ValueTreeDataCheck
{
public:
    ValueTreeDataCheck (const void* data, size_t size)
        : next (static_cast<const uint8*> (data)), end (next + size) {}

    bool isWithinWhatTheWrapperWrites()
    {
        bool valid = false;
        return takeItems (1) && tree (0, valid);
    }

private:
    static constexpr int maxDepth = 32;
    static constexpr int maxPropertiesPerTree = 64;
    static constexpr int maxChildrenPerTree = 64;
    static constexpr int maxItems = 1024; // trees, properties and array elements together

    size_t bytesLeft() const noexcept  { return (size_t) (end - next); }

    bool skip (size_t n)
    {
        if (n > bytesLeft())
            return false;

        next += n;
        return true;
    }

    bool takeItems (int n)
    {
        items += n;
        return items <= maxItems;
    }

    // InputStream::readCompressedInt; a negative value is refused.
    bool compressedInt (int& value)
    {
        if (next == end)
            return false;

        const auto sizeByte = *next++;
        const auto numBytes = (size_t) (sizeByte & 0x7f);
        value = 0;

        if (sizeByte == 0 || numBytes > 4)
            return true;

        if (numBytes > bytesLeft())
            return false;

        uint32 magnitude = 0;

        for (size_t i = 0; i < numBytes; ++i)
            magnitude |= (uint32) next[i] << (8 * i);

        next += numBytes;
        value = (int) ((sizeByte >> 7) != 0 ? 0u - magnitude : magnitude);
        return value >= 0;
    }

    // InputStream::readString: the bytes up to a zero byte, which must be there.
    bool string (bool& isEmpty)
    {
        const auto* zero = static_cast<const uint8*> (std::memchr (next, 0, bytesLeft()));

        if (zero == nullptr)
            return false;

        isEmpty = String (CharPointer_UTF8 (reinterpret_cast<const char*> (next)),
                          CharPointer_UTF8 (reinterpret_cast<const char*> (zero + 1))).isEmpty();
        next = zero + 1;
        return true;
    }

    bool count (int& n, int most)
    {
        return compressedInt (n) && n <= most && takeItems (n);
    }

    bool value (int depth)
    {
        int numBytes = 0;

        if (! compressedInt (numBytes))
            return false;

        if (numBytes <= 0)
            return true;

        if (next == end)
            return false;

        switch (*next++)
        {
            case 1:  return skip (4);   // int
            case 2:  return true;       // true
            case 3:  return true;       // false
            case 4:  return skip (8);   // double
            case 5:  return skip ((size_t) numBytes - 1); // string
            case 6:  return skip (8);   // int64
            case 8:  return skip ((size_t) numBytes - 1); // binary
            case 7:                     // array
            {
                int n = 0;

                if (depth >= maxDepth || ! count (n, maxItems))
                    return false;

                for (int i = 0; i < n; ++i)
                    if (! value (depth + 1))
                        return false;

                return true;
            }
            default: return skip ((size_t) numBytes - 1);
        }
    }

    // `valid` is false where ValueTree::readFromStream gives an invalid tree (an empty type),
    // after which its parent reads no further children.
    bool tree (int depth, bool& valid)
    {
        bool typeIsEmpty = true;

        if (depth > maxDepth || ! string (typeIsEmpty))
            return false;

        valid = ! typeIsEmpty;

        if (! valid)
            return true;

        int numProperties = 0;

        if (! count (numProperties, maxPropertiesPerTree))
            return false;

        for (int i = 0; i < numProperties; ++i)
        {
            bool nameIsEmpty = true;

            if (! string (nameIsEmpty) || (! nameIsEmpty && ! value (depth)))
                return false;
        }

        int numChildren = 0;

        if (! count (numChildren, maxChildrenPerTree))
            return false;

        for (int i = 0; i < numChildren; ++i)
        {
            bool childIsValid = false;

            if (! tree (depth + 1, childIsValid))
                return false;

            if (! childIsValid)
                break;
        }

        return true;
    }

    const uint8* next;
    const uint8* const end;
    int64 items = 0;
};

static thread_local bool inParameterChangedCallback = false;]==])

# The wrapper includes its utility headers by paths relative to its own folder.
string(REPLACE "#include \"../utility/" "#include \"${JUCE_MODULES_DIR}/juce_audio_plugin_client/utility/" vst3_wrapper "${vst3_wrapper}")
vantorelli_write_overlay_file(juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp "${vst3_wrapper}")

# The mended wrapper is compiled in place of JUCE's (whose VST3 client source only includes it).
vantorelli_compile_mended_source(juce_audio_plugin_client_VST3
    "${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp"
    "${VANTORELLI_PATCHED_JUCE}/juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp")

target_include_directories(Vantorelli_VST3 BEFORE PRIVATE "${VANTORELLI_PATCHED_JUCE}")
