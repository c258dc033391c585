inkmoor_fuzzer(app_push_commands LIBS app)
