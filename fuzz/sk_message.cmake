inkmoor_fuzzer(sk_message LIBS sk)
