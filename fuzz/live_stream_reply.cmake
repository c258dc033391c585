inkmoor_fuzzer(live_stream_reply LIBS live)
