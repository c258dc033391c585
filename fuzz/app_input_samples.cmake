inkmoor_fuzzer(app_input_samples LIBS app)
