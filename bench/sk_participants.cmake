inkmoor_bench(sk_participants LIBS sk brushes)
