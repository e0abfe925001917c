// Linked into every test executable. Under ThreadSanitizer OpenCV's own worker threads (TBB, not
// built with the sanitizer) make it report races inside OpenCV that it cannot see the locking of,
// so those builds let OpenCV run each call on the calling thread. Our threads stay as they are.
#if defined(__SANITIZE_THREAD__)
#include <opencv2/core/utility.hpp>

namespace {
const bool kSequentialOpenCv = [] {
    cv::setNumThreads(0);
    return true;
}();
}  // namespace
#endif
