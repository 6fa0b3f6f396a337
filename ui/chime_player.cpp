/*
 * Loops a WAVE clip on a worker thread that owns a copy of the bytes. Start ends the previous
 * worker, clears the stop event and launches Run, which parses the clip, opens the device and
 * requeues two buffers until the event is set. Stop only sets that event; the waiting happens in
 * Join, called by Start and the destructor, so Stop has to come before Join or the wait would not
 * end.
 */
#include "chime_player.h"

#include <mmsystem.h>

#include "wave.h"

namespace tabrino {

ChimePlayer::ChimePlayer() : stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

ChimePlayer::~ChimePlayer() {
    Stop();
    Join();
}

void ChimePlayer::Join() {
    worker_.reset();  // waits for it
}

void ChimePlayer::Start(const std::uint8_t* wave, std::size_t size) {
    Stop();
    Join();
    if (!stop_ || wave == nullptr) return;
    // The event is manual-reset, so it stays set until here. Clearing it before the join could
    // make the old worker miss its stop.
    ResetEvent(stop_.get());
    // Set before the thread exists, so Running() has no gap at the start; Done in Run clears it on
    // every return path.
    running_ = true;
    worker_ = std::make_unique<BackgroundJob>(
        [this, clip = std::vector<std::uint8_t>(wave, wave + size)] { Run(clip); });
}

void ChimePlayer::Stop() {
    if (stop_) SetEvent(stop_.get());
}

void ChimePlayer::Run(std::vector<std::uint8_t> wave) {
    struct Done {
        std::atomic<bool>& flag;
        ~Done() { flag = false; }
    } done{running_};

    WaveClip clip;
    if (!ParseWave(wave.data(), wave.size(), clip) || clip.dataSize == 0 ||
        clip.dataSize > 0x7FFFFFFF) {
        return;
    }
    WAVEFORMATEX format = {};
    format.wFormatTag = clip.formatTag;
    format.nChannels = clip.channels;
    format.nSamplesPerSec = clip.samplesPerSecond;
    format.nAvgBytesPerSec = clip.bytesPerSecond;
    format.nBlockAlign = clip.blockAlign;
    format.wBitsPerSample = clip.bitsPerSample;

    UniqueHandle bufferDone(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    UniqueWaveOut device;
    if (!bufferDone || waveOutOpen(device.put(), WAVE_MAPPER, &format,
                                   reinterpret_cast<DWORD_PTR>(bufferDone.get()), 0,
                                   CALLBACK_EVENT) != MMSYSERR_NOERROR) {
        device.release();
        return;  // no sound device: silence
    }
    playing_ = true;
    // Two buffers over the same samples: while one plays, the other waits,
    // so each round starts again at the data chunk without a gap.
    WAVEHDR headers[2] = {};
    for (WAVEHDR& h : headers) {
        h.lpData = reinterpret_cast<LPSTR>(const_cast<std::uint8_t*>(clip.data));
        h.dwBufferLength = static_cast<DWORD>(clip.dataSize);
        if (waveOutPrepareHeader(device.get(), &h, sizeof h) == MMSYSERR_NOERROR) {
            waveOutWrite(device.get(), &h, sizeof h);
        }
    }
    // The stop event comes first because the lowest signalled index is reported, so a stop wins
    // over a finished buffer. A failed wait also ends the loop.
    const HANDLE waits[2] = {stop_.get(), bufferDone.get()};
    while (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
        // The auto-reset event does not count: one wake may stand for two finished buffers, or for
        // the device opening with none finished. The flags decide.
        for (WAVEHDR& h : headers) {
            if ((h.dwFlags & WHDR_PREPARED) && (h.dwFlags & WHDR_DONE))
                waveOutWrite(device.get(), &h, sizeof h);
        }
    }
    // Everything queued comes back marked done; then the device can close.
    waveOutReset(device.get());
    for (WAVEHDR& h : headers) {
        if (h.dwFlags & WHDR_PREPARED) waveOutUnprepareHeader(device.get(), &h, sizeof h);
    }
    device.reset();
    playing_ = false;
}

}  // namespace tabrino
