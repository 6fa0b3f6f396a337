// Plays a RIFF/WAVE clip through the wave-output device over and over, from a
// worker thread, until told to stop. Neither starting nor stopping waits for
// the device: with no sound device the worker simply ends.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "background_job.h"
#include "unique_handle_win.h"

namespace tabrino {

class ChimePlayer {
public:
    ChimePlayer();
    ~ChimePlayer();  // stops and waits for the worker
    ChimePlayer(const ChimePlayer&) = delete;
    ChimePlayer& operator=(const ChimePlayer&) = delete;

    // Starts playing the file's data chunk in a loop; a clip already playing
    // is stopped first. The worker keeps its own copy of the bytes.
    void Start(const std::uint8_t* wave, std::size_t size);
    // Asks the worker to stop; it resets and closes the device and ends.
    void Stop();
    // True while the worker thread runs (it ends soon after Stop).
    bool Running() const { return running_.load(); }
    // True while the device is open and the clip queued.
    bool Playing() const { return playing_.load(); }

private:
    void Join();
    void Run(std::vector<std::uint8_t> wave);

    UniqueHandle stop_;
    std::unique_ptr<BackgroundJob> worker_;
    std::atomic<bool> running_{false};
    std::atomic<bool> playing_{false};
};

}  // namespace tabrino
