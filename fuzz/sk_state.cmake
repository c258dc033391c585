inkmoor_fuzzer(sk_state LIBS sk)
