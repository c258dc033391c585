inkmoor_bench(sk_history_push LIBS sk)
