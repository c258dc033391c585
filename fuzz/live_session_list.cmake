inkmoor_fuzzer(live_session_list LIBS live)
