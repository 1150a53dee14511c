# The checks of the native build, shared by the engine and by the third-party
# libraries that it hands outside data to, so that a fuzz target sees a fault
# wherever it happens.
set(ORVANE_SANITIZE -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
# Coverage instrumentation, so that the fuzz targets can steer.
set(ORVANE_FUZZ_COVERAGE -fsanitize=fuzzer-no-link)
