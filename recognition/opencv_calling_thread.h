#pragma once

#include <opencv2/core/utility.hpp>

#include <type_traits>

namespace Orvo::OpenCV {

// Runs `work` so that every OpenCV call inside it runs on the calling thread alone. A recognizer's
// per-frame calls are small (one 640 x 480 frame, squares of 32 x 32): spread over OpenCV's
// thread pool they took as long or longer (and several cores' time) than on the recognizer's own
// worker, which is what a tablet can spare for them. OpenCV runs nested parallel regions
// sequentially, so `work` runs inside a one-item parallel region. While it runs, OpenCV calls
// made by other threads run sequentially as well (OpenCV keeps one process-wide flag for this);
// their results do not change. Exceptions thrown by `work` reach the caller.
template <typename Work>
void OnCallingThreadOnly(Work&& work) {
    struct Body final : cv::ParallelLoopBody {
        explicit Body(std::remove_reference_t<Work>& work) : m_work(work) {}
        void operator()(const cv::Range&) const override { m_work(); }
        std::remove_reference_t<Work>& m_work;
    };
    const Body body(work);
    cv::parallel_for_(cv::Range(0, 1), body);
}

}  // namespace Orvo::OpenCV
