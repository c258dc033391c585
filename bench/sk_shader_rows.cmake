inkmoor_bench(sk_shader_rows LIBS sk)
