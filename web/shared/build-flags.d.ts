// Set by the build: true in the pages of the test build (the program the
// end-to-end tests and benchmarks drive), false in the pages people run.
declare const __VELIX_TEST_HOOKS__: boolean;
