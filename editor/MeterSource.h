#pragma once

class VantorelliAudioProcessor;

// The meter values the editor's LED meters poll: plain reads, no lock. A torn or stale value
// costs one frame at most.
class MeterSource
{
public:
    virtual ~MeterSource() = default;

    // Output peak in dB (floor -100), channel 0 left, 1 right.
    virtual float getPeakDb (int channel) const noexcept = 0;
    // Gain reduction in dB (-60 .. 0), channel 0 left, 1 right.
    virtual float getGainReductionDb (int channel) const noexcept = 0;
    // Grows with every processed block; unchanged means the audio thread is idle.
    virtual int getMeterUpdateCounter() const noexcept = 0;
    // 0 no play position, 1 stopped with a position, 2 playing or recording.
    virtual int getHostPlayState() const noexcept = 0;
    virtual int getNumOutputChannels() const noexcept = 0;
    // How long the last block the audio thread processed lasted, in ms; 0 when unknown.
    virtual float getLastBlockDurationMs() const noexcept = 0;
};

// The processor's meter values.
class ProcessorMeterSource final : public MeterSource
{
public:
    explicit ProcessorMeterSource (const VantorelliAudioProcessor& p) noexcept : processor (p) {}

    float getPeakDb (int channel) const noexcept override;
    float getGainReductionDb (int channel) const noexcept override;
    int getMeterUpdateCounter() const noexcept override;
    int getHostPlayState() const noexcept override;
    int getNumOutputChannels() const noexcept override;
    float getLastBlockDurationMs() const noexcept override;

private:
    const VantorelliAudioProcessor& processor;
};
