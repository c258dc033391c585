inkmoor_bench(sk_net LIBS sk)
