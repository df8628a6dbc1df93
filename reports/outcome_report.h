// The lines a program of quendarix writes about its outputs: why one was not
// put in place, the temporary file it left, the files an earlier stopped run
// left, and a standard stream or an output that is (or may be) the image.
// Every program that writes outputs says these things in the same words.
#ifndef QUENDARIX_REPORTS_OUTCOME_REPORT_H
#define QUENDARIX_REPORTS_OUTCOME_REPORT_H

#include "image_guard/image_identity.h"
#include "safe_output/output_file.h"
#include "safe_output/stream_output.h"

namespace quendarix {

// Reports a stream named as an output that is not to be written ("NAME: no
// one reads it; left as it was", "NAME: it is a socket; left as it was", a
// stream that is the image). Returns true when it may be written (or is no
// stream).
bool ReportStreamOutput(const char* name, const StreamOutput& stream) noexcept;

// The image changed size since the open (OutputOutcome::ImageResized): the
// run puts nothing more in place. "PROGRAM: the image changed size while
// this run read it; left every output as it was" where nothing was put in
// place yet (firstLeft null), else naming the first output left.
void ReportImageResized(const char* program, const char* firstLeft) noexcept;

// "NAME: the image is this output file; refusing to overwrite it".
void ReportIsImage(const char* name) noexcept;

// "NAME: this output holds exactly the image's bytes ...".
void ReportHoldsImageBytes(const char* name) noexcept;

// "NAME: cannot tell whether this output is the image: REASON".
void ReportIdentityUnknown(const char* name, int error) noexcept;

// Looks at the output `name` before anything is written and reports it when
// it is, or may be, the image. Returns true when it was reported (the run
// must not write it).
bool RefuseOutputThatIsTheImage(const char* name, const ImageIdentity& image) noexcept;

// Reports an output that was not put in place, and a temporary file it
// left. Returns true when it was put in place (its earlier file may still
// have been kept, which is reported too).
bool ReportOutcome(const char* name, const OutputOutcome& outcome) noexcept;

// Names the files that a stopped run left under the output's temporary
// names: they may be the user's only copy, so they are neither removed nor
// overwritten. A folder that cannot be looked at is reported as
// "PROGRAM: cannot look for files that an earlier run left: REASON".
void ReportEarlierOutputs(const char* program, const char* name) noexcept;

// Whether standard output or standard error writes to the image, or may: a
// line would overwrite or extend it. The refusal, "PROGRAM: standard output
// is the image; ...", goes to standard error unless that is, or may be, the
// image itself.
bool RefuseStreamsThatAreTheImage(const char* program, const ImageIdentity& image) noexcept;

}  // namespace quendarix

#endif  // QUENDARIX_REPORTS_OUTCOME_REPORT_H
