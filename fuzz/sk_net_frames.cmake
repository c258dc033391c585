inkmoor_fuzzer(sk_net_frames LIBS sk)
