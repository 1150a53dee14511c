# The checks of the native build, shared by the engine and by the third-party
# libraries that it hands outside data to, so that a fuzz target sees a fault
# wherever it happens. ORVANE_SANITIZER picks them: "address" (with the
# undefined-behaviour checks, the default) or "thread", the race detector of
# the build that runs the programs which start threads.
set(ORVANE_SANITIZER address CACHE STRING "Native sanitizer: address or thread")
if(ORVANE_SANITIZER STREQUAL "thread")
  set(ORVANE_SANITIZE -fsanitize=thread -fno-omit-frame-pointer)
  # libFuzzer does not run under the race detector: no fuzz targets.
  set(ORVANE_FUZZ_COVERAGE "")
else()
  set(ORVANE_SANITIZE -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  # Coverage instrumentation, so that the fuzz targets can steer.
  set(ORVANE_FUZZ_COVERAGE -fsanitize=fuzzer-no-link)
endif()
