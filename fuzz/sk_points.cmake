inkmoor_fuzzer(sk_points LIBS sk)
