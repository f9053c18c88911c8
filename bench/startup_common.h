#pragma once
// What the two start-up benchmarks share: the bare Qt Quick window they are measured against,
// and how their figures are read.
#include <QtGlobal>
#include <vector>

namespace vosk::bench {

// The middle of the values (mean of the two middle ones for an even count); 0 when empty.
double median(std::vector<double> values);
// Resident memory of a running process in KiB, -1 when it cannot be read.
qint64 residentKiB(qint64 pid);
// The baseline program: the host's window size, a plain Qt Quick scene, nothing else; prints
// "first-frame" when its first frame is on screen.
int bareWindow(int argc, char** argv);

}  // namespace vosk::bench
