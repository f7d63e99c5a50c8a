/*
 * Gives the LED meters the processor's meter values: each method forwards to the processor, and
 * the channel count is its total output channels. The source holds a reference to the processor,
 * which must outlive it.
 */
#include "editor/MeterSource.h"

#include "processor/PluginProcessor.h"

float ProcessorMeterSource::getPeakDb (int channel) const noexcept { return processor.getPeakDb (channel); }
float ProcessorMeterSource::getGainReductionDb (int channel) const noexcept { return processor.getGainReductionDb (channel); }
int ProcessorMeterSource::getMeterUpdateCounter() const noexcept { return processor.getMeterUpdateCounter(); }
int ProcessorMeterSource::getHostPlayState() const noexcept { return processor.getHostPlayState(); }
int ProcessorMeterSource::getNumOutputChannels() const noexcept { return processor.getTotalNumOutputChannels(); }
float ProcessorMeterSource::getLastBlockDurationMs() const noexcept { return processor.getLastBlockDurationMs(); }
