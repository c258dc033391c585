inkmoor_bench(sk_composite LIBS sk)
