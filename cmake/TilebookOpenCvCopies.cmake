# A few recognizer steps are hand-written copies of OpenCV 4.6.0 functions, kept only where they
# make a recognizer's frame measurably faster. They follow that version step by step, so built
# against any other OpenCV they give way to the library calls they stand for: the recognizers see
# TILEBOOK_OPENCV_COPIES (recognition/opencv_copies.h), 1 with OpenCV 4.6.0 and 0 otherwise.
if(OpenCV_VERSION VERSION_EQUAL "4.6.0")
  set(TILEBOOK_OPENCV_COPIES 1)
  message(STATUS "OpenCV ${OpenCV_VERSION}: the recognizers use their copies of OpenCV 4.6.0 functions")
else()
  set(TILEBOOK_OPENCV_COPIES 0)
  message(STATUS "OpenCV ${OpenCV_VERSION}: the recognizers call OpenCV instead of their copies of 4.6.0 functions")
endif()
