// The pass's pictures written on worker threads, so that the run does not
// wait for the deflate. A picture equal to the one queued just before it (a
// report picture and the snapshot of the same moment) is not encoded again:
// its file is a hard link to the earlier one, or a copy where no link can be
// made. The files are the same bytes write_png makes.
#pragma once

#include "ox3200/display/scanout.h"

#include <memory>
#include <string>

namespace host {

// Queues `frame` for `path`; `what` names the picture in an error ("the
// snapshot"). Waits while the worker is several pictures behind. Throws
// OutputError when a picture queued earlier could not be written.
void queue_png(std::string path, std::shared_ptr<ox3200::Frame const> frame, std::string what);
void queue_png(std::string path, ox3200::Frame frame, std::string what);

// Waits until every queued picture is complete on disk. Returns the line for
// the first picture that could not be written and was not yet told, else "".
std::string wait_pngs();

// Sets how many pictures are deflated at once; 0 is the default, one per
// processor the run may use beside its own, up to three. Waits for the queue
// first.
void set_png_workers(int n);

} // namespace host
