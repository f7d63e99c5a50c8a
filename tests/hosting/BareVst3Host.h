#pragma once

// A host written against the VST3 interfaces alone, with nothing of JUCE's hosting between it and
// the plug-in: it loads the built bundle's module, makes the plug-in's component and edit
// controller, connects them, and calls them as a host's UI thread and audio thread do (both from
// the test's thread). It hands the plug-in's output parameter changes back to nobody: the test
// reads them. A request to read the values again that the plug-in makes on the host's thread goes
// to the test, which may answer it as a host would; the host stops answering requests nested
// deeper than a limit, so that a plug-in and a host asking each other forever end in a failure,
// not in a stack overflow.

#include "tests/hosting/HostingSupport.h"

// The VST3 interfaces have no virtual destructors (objects are released through their reference
// counts), and their headers shadow names; neither is this host's to mend.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#pragma GCC diagnostic ignored "-Wshadow"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#pragma GCC diagnostic pop

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <dlfcn.h>

namespace vantorelli::test
{
namespace bareVst3
{
    using namespace Steinberg;

    // An interface the host implements. The host owns each such object for as long as the plug-in
    // may hold it, so reference counts are not kept.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
    template <typename Interface>
    class HostObject : public Interface
    {
    public:
        virtual ~HostObject() = default;

        tresult PLUGIN_API queryInterface (const TUID queried, void** obj) override
        {
            if (FUnknownPrivate::iidEqual (queried, Interface::iid) || FUnknownPrivate::iidEqual (queried, FUnknown::iid))
            {
                *obj = static_cast<Interface*> (this);
                return kResultOk;
            }

            *obj = nullptr;
            return kNoInterface;
        }

        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }
    };
#pragma GCC diagnostic pop

    class HostApplication final : public HostObject<Vst::IHostApplication>
    {
    public:
        tresult PLUGIN_API getName (Vst::String128 name) override
        {
            const char16 text[] = u"Bare VST3 host";
            std::copy (std::begin (text), std::end (text), name);
            return kResultOk;
        }

        tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
        {
            *obj = nullptr;
            return kNotImplemented;
        }
    };

    // The bytes of a state, written by the plug-in or handed to it.
    class MemoryStream final : public HostObject<IBStream>
    {
    public:
        tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
        {
            const auto n = std::min (static_cast<size_t> (std::max (numBytes, int32 { 0 })), bytes.size() - position);
            std::memcpy (buffer, bytes.data() + position, n);
            position += n;
            if (numBytesRead != nullptr)
                *numBytesRead = static_cast<int32> (n);
            return kResultOk;
        }

        tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
        {
            const auto n = static_cast<size_t> (std::max (numBytes, int32 { 0 }));
            bytes.resize (std::max (bytes.size(), position + n));
            std::memcpy (bytes.data() + position, buffer, n);
            position += n;
            if (numBytesWritten != nullptr)
                *numBytesWritten = static_cast<int32> (n);
            return kResultOk;
        }

        tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
        {
            const auto base = mode == kIBSeekCur ? static_cast<int64> (position) : mode == kIBSeekEnd ? static_cast<int64> (bytes.size()) : 0;
            if (base + pos < 0 || base + pos > static_cast<int64> (bytes.size()))
                return kInvalidArgument;
            position = static_cast<size_t> (base + pos);
            return tell (result);
        }

        tresult PLUGIN_API tell (int64* pos) override
        {
            if (pos != nullptr)
                *pos = static_cast<int64> (position);
            return kResultOk;
        }

        std::vector<char> bytes;
        size_t position = 0;
    };

    class ValueQueue final : public HostObject<Vst::IParamValueQueue>
    {
    public:
        explicit ValueQueue (Vst::ParamID id) : paramId (id) {}

        Vst::ParamID PLUGIN_API getParameterId() override { return paramId; }
        int32 PLUGIN_API getPointCount() override { return static_cast<int32> (points.size()); }

        tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value) override
        {
            if (index < 0 || index >= getPointCount())
                return kInvalidArgument;

            sampleOffset = points[static_cast<size_t> (index)].first;
            value = points[static_cast<size_t> (index)].second;
            return kResultOk;
        }

        tresult PLUGIN_API addPoint (int32 sampleOffset, Vst::ParamValue value, int32& index) override
        {
            index = getPointCount();
            points.emplace_back (sampleOffset, value);
            return kResultOk;
        }

        const Vst::ParamID paramId;
        std::vector<std::pair<int32, Vst::ParamValue>> points;
    };

    class ParameterChanges final : public HostObject<Vst::IParameterChanges>
    {
    public:
        int32 PLUGIN_API getParameterCount() override { return static_cast<int32> (queues.size()); }

        Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
        {
            return index >= 0 && index < getParameterCount() ? queues[static_cast<size_t> (index)].get() : nullptr;
        }

        Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override
        {
            const auto found = std::find_if (queues.begin(), queues.end(), [&] (const auto& queue) { return queue->paramId == id; });
            index = static_cast<int32> (found - queues.begin());
            if (found != queues.end())
                return found->get();

            queues.push_back (std::make_unique<ValueQueue> (id));
            return queues.back().get();
        }

        std::vector<std::unique_ptr<ValueQueue>> queues;
    };

    class ComponentHandler final : public HostObject<Vst::IComponentHandler>
    {
    public:
        tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
        tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }

        // The plug-in's own message thread calls this as well as the host's thread.
        tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue) override
        {
            const std::lock_guard<std::mutex> lock (editsLock);
            edited.push_back (id);
            return kResultOk;
        }

        // The parameters the plug-in has told the host about so far, once per edit.
        std::vector<Vst::ParamID> edits()
        {
            const std::lock_guard<std::mutex> lock (editsLock);
            return edited;
        }

        // The plug-in's own message thread may ask too (for its latency, say); only the requests
        // made on the host's thread, inside the host's calls, are the test's.
        tresult PLUGIN_API restartComponent (int32 flags) override
        {
            if (std::this_thread::get_id() != hostThread)
                return kResultOk;

            ++depth;
            deepest = std::max (deepest, depth);
            if (depth <= maxDepth && onRestart)
                onRestart (flags);
            --depth;
            return kResultOk;
        }

        static constexpr int maxDepth = 100;
        const std::thread::id hostThread = std::this_thread::get_id();
        std::function<void (int32 flags)> onRestart;
        int depth = 0;
        int deepest = 0; // the most requests nested inside each other so far

    private:
        std::mutex editsLock;
        std::vector<Vst::ParamID> edited;
    };
} // namespace bareVst3

class BareVst3Host
{
public:
    struct Parameter
    {
        Steinberg::Vst::ParamID id;
        std::string name;
        int stepCount;  // VST3's: 0 for a continuous parameter, 1 for a switch
        float defaultValue;
    };

    // Loads the bundle and connects a component and a controller; `error` says what failed.
    explicit BareVst3Host (const juce::File& bundle)
    {
        using namespace Steinberg;

        juce::Array<juce::File> modules;
        bundle.getChildFile ("Contents").findChildFiles (modules, juce::File::findFiles, true, "*.so");
        if (modules.isEmpty())
        {
            error = "no module in " + bundle.getFullPathName().toStdString();
            return;
        }

        module = ::dlopen (modules.getFirst().getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
        {
            error = ::dlerror();
            return;
        }

        using ModuleEntry = bool (*) (void*);
        using GetPluginFactory = IPluginFactory* (PLUGIN_API*) ();
        const auto entry = reinterpret_cast<ModuleEntry> (::dlsym (module, "ModuleEntry"));
        const auto getFactory = reinterpret_cast<GetPluginFactory> (::dlsym (module, "GetPluginFactory"));
        if (entry == nullptr || getFactory == nullptr || ! (entered = entry (module)) || (factory = getFactory()) == nullptr)
        {
            error = "the module does not start";
            return;
        }

        for (int32 i = 0; i < factory->countClasses() && component == nullptr; ++i)
        {
            PClassInfo info;
            if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
                factory->createInstance (info.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&component));
        }

        TUID controllerClass;
        if (component == nullptr || component->initialize (&application) != kResultOk
            || component->getControllerClassId (controllerClass) != kResultOk
            || factory->createInstance (controllerClass, Vst::IEditController::iid, reinterpret_cast<void**> (&editController)) != kResultOk
            || editController->initialize (&application) != kResultOk
            || component->queryInterface (Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&audioProcessor)) != kResultOk
            || component->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&componentPoint)) != kResultOk
            || editController->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&controllerPoint)) != kResultOk
            || componentPoint->connect (controllerPoint) != kResultOk || controllerPoint->connect (componentPoint) != kResultOk
            || editController->setComponentHandler (&handler) != kResultOk)
        {
            error = "the component and its controller do not start";
            return;
        }

        for (int32 i = 0; i < editController->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};
            editController->getParameterInfo (i, info);
            const auto title = juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (info.title)));
            const auto isHostBypass = (info.flags & Vst::ParameterInfo::kIsBypass) != 0;
            parameterList.push_back ({ info.id, isHostBypass ? "the host's bypass" : title.toStdString(), static_cast<int> (info.stepCount),
                                       static_cast<float> (info.defaultNormalizedValue) });
        }
    }

    ~BareVst3Host()
    {
        if (active)
        {
            audioProcessor->setProcessing (false);
            component->setActive (false);
        }
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            controllerPoint->disconnect (componentPoint);
            componentPoint->disconnect (controllerPoint);
        }
        for (Steinberg::FUnknown* object : std::initializer_list<Steinberg::FUnknown*> { controllerPoint, componentPoint, audioProcessor })
            if (object != nullptr)
                object->release();
        if (editController != nullptr)
        {
            editController->terminate();
            editController->release();
        }
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
        if (factory != nullptr)
            factory->release();
        if (entered)
            if (const auto exit = reinterpret_cast<bool (*)()> (::dlsym (module, "ModuleExit")))
                exit();
        if (module != nullptr)
            ::dlclose (module);
    }

    BareVst3Host (const BareVst3Host&) = delete;
    BareVst3Host& operator= (const BareVst3Host&) = delete;

    const std::vector<Parameter>& parameters() const { return parameterList; }

    Steinberg::Vst::IEditController& controller() { return *editController; }

    // The host's handler of the plug-in's requests.
    bareVst3::ComponentHandler& componentHandler() { return handler; }

    enum class Restore { stateFirst, nothing };

    // Readies the plug-in for blocks of 512 samples at 48 kHz. Unless told otherwise, the host
    // first restores the state it reads from the plug-in, as it does when it reopens a project,
    // so that the plug-in makes no default-preset attempt of its own that would change values
    // while a test runs; a new instance gets none.
    void activate (Restore restore = Restore::stateFirst)
    {
        using namespace Steinberg;

        if (restore == Restore::stateFirst)
        {
            bareVst3::MemoryStream state;
            ASSERT_EQ (component->getState (&state), kResultOk);
            state.position = 0;
            ASSERT_EQ (component->setState (&state), kResultOk);
            state.position = 0;
            editController->setComponentState (&state);
        }

        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, sampleRate };
        ASSERT_EQ (audioProcessor->setupProcessing (setup), kResultOk);
        component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
        component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
        ASSERT_EQ (component->setActive (true), kResultOk);
        audioProcessor->setProcessing (true);
        active = true;
    }

    // One block of silence on the audio thread's behalf, with the given values queued at its start
    // and the transport playing or stopped; the plug-in's output changes (each parameter's last
    // point), which this host hands on to nobody.
    std::map<Steinberg::Vst::ParamID, double> process (std::initializer_list<std::pair<Steinberg::Vst::ParamID, double>> queued, bool playing)
    {
        using namespace Steinberg;

        bareVst3::ParameterChanges input, output;
        for (const auto& [id, value] : queued)
        {
            int32 index = 0;
            input.addParameterData (id, index)->addPoint (0, value, index);
        }

        std::vector<float> samples (4 * blockSize, 0.0f);
        float* inputChannels[] { samples.data(), samples.data() + blockSize };
        float* outputChannels[] { samples.data() + 2 * blockSize, samples.data() + 3 * blockSize };
        Vst::AudioBusBuffers inputBus, outputBus;
        inputBus.numChannels = 2;
        inputBus.channelBuffers32 = inputChannels;
        outputBus.numChannels = 2;
        outputBus.channelBuffers32 = outputChannels;

        Vst::ProcessContext context {};
        context.state = playing ? Vst::ProcessContext::kPlaying : 0;
        context.sampleRate = sampleRate;
        context.projectTimeSamples = playedSamples;
        playedSamples += blockSize;

        Vst::ProcessData data;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = blockSize;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inputBus;
        data.outputs = &outputBus;
        data.inputParameterChanges = &input;
        data.outputParameterChanges = &output;
        data.processContext = &context;
        EXPECT_EQ (audioProcessor->process (data), kResultOk);

        std::map<Vst::ParamID, double> changes;
        for (const auto& queue : output.queues)
            if (! queue->points.empty())
                changes[queue->paramId] = queue->points.back().second;
        return changes;
    }

    // The component state the plug-in writes now, as a host saves it into its project.
    juce::MemoryBlock componentState()
    {
        bareVst3::MemoryStream state;
        EXPECT_EQ (component->getState (&state), Steinberg::kResultOk);
        return { state.bytes.data(), state.bytes.size() };
    }

    std::string error;

private:
    static constexpr Steinberg::int32 blockSize = 512;
    static constexpr double sampleRate = 48000.0;

    bareVst3::HostApplication application;
    bareVst3::ComponentHandler handler;
    void* module = nullptr;
    bool entered = false;
    bool active = false;
    Steinberg::IPluginFactory* factory = nullptr;
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IEditController* editController = nullptr;
    Steinberg::Vst::IAudioProcessor* audioProcessor = nullptr;
    Steinberg::Vst::IConnectionPoint* componentPoint = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerPoint = nullptr;
    std::vector<Parameter> parameterList;
    Steinberg::int64 playedSamples = 0;
};
} // namespace vantorelli::test
