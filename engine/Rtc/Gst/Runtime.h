#pragma once

namespace engine::gst {

/// Starts loading the media plugins on a worker, once per process.
void StartLoading();
/// Waits for the load to end, if it was started.
void FinishLoading();
/// The worker has finished; from then on elements are made without waiting for the disk.
bool Loaded();

} // namespace engine::gst
