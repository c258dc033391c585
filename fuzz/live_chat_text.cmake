inkmoor_fuzzer(live_chat_text LIBS live)
