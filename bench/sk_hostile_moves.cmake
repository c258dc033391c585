inkmoor_bench(sk_hostile_moves LIBS sk)
