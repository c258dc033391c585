// A live audio piece: 2 s of 48 kHz mono 16-bit PCM encoded into a whole
// M4A in memory at 16 kbit/s (22050 Hz), next to FFmpeg alone on the same
// PCM: swresample to 22050 Hz and the native AAC encoder at the same bit
// rate, no container, in the same run. The aim: within 1.2× of FFmpeg alone.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <cmath>
#include <cstdint>
#include <vector>

#include "live/LiveStreamAudioCodec.h"

namespace {

constexpr int kRate = 48000, kOutRate = 22050, kSeconds = 2, kKbps = 16;

const NSBytes& piecePcm() {
  static const NSBytes pcm = [] {
    NSBytes bytes(size_t(kRate) * kSeconds * 2);
    for (int i = 0; i < kRate * kSeconds; ++i) {
      const auto s = int16_t(12000 * std::sin(2 * M_PI * 440 * i / kRate) + 3000 * std::sin(2 * M_PI * 1250 * i / kRate));
      bytes[size_t(i) * 2] = uint8_t(s & 0xff);
      bytes[size_t(i) * 2 + 1] = uint8_t((s >> 8) & 0xff);
    }
    return bytes;
  }();
  return pcm;
}

void BM_PieceEncoder(benchmark::State& state) {
  AudioStreamBasicDescription f;
  f.mSampleRate = kRate;
  f.mFormatID = kAudioFormatLinearPCM;
  f.mFormatFlags = kLinearPCMFormatFlagIsSignedInteger | kLinearPCMFormatFlagIsPacked;
  f.mBitsPerChannel = 16;
  f.mChannelsPerFrame = 1;
  f.mBytesPerFrame = f.mBytesPerPacket = 2;
  f.mFramesPerPacket = 1;
  for (auto _ : state) {
    auto m4a = LiveStreamAudioCodec::encodeAacFromData(piecePcm(), &f, kKbps);
    if (!m4a) state.SkipWithError("no piece");
    benchmark::DoNotOptimize(m4a);
  }
}
BENCHMARK(BM_PieceEncoder)->Unit(benchmark::kMillisecond);

// Resample and encode only, with FFmpeg's own calls.
void BM_FFmpegAacAlone(benchmark::State& state) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
  AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
  for (auto _ : state) {
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
    ctx->sample_rate = kOutRate;
    ctx->bit_rate = kKbps * 1000;
    av_channel_layout_copy(&ctx->ch_layout, &mono);
    avcodec_open2(ctx, codec, nullptr);
    SwrContext* swr = nullptr;
    swr_alloc_set_opts2(&swr, &mono, AV_SAMPLE_FMT_FLTP, kOutRate, &mono, AV_SAMPLE_FMT_S16, kRate, 0, nullptr);
    swr_init(swr);
    const int outFrames = int(av_rescale_rnd(kRate * kSeconds, kOutRate, kRate, AV_ROUND_UP)) + 64;
    std::vector<float> out(static_cast<size_t>(outFrames));
    uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(out.data())};
    const uint8_t* inPlanes[1] = {piecePcm().data()};
    int have = swr_convert(swr, outPlanes, outFrames, inPlanes, kRate * kSeconds);
    have += swr_convert(swr, outPlanes, 0, nullptr, 0);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    size_t bytes = 0;
    for (int at = 0; at <= have; at += ctx->frame_size) {
      const bool last = at >= have;
      if (!last) {
        frame->nb_samples = std::min(ctx->frame_size, have - at);
        frame->format = ctx->sample_fmt;
        frame->sample_rate = kOutRate;
        av_channel_layout_copy(&frame->ch_layout, &mono);
        av_frame_get_buffer(frame, 0);
        std::copy(out.begin() + at, out.begin() + at + frame->nb_samples, reinterpret_cast<float*>(frame->data[0]));
      }
      avcodec_send_frame(ctx, last ? nullptr : frame);
      av_frame_unref(frame);
      while (avcodec_receive_packet(ctx, packet) == 0) {
        bytes += size_t(packet->size);
        av_packet_unref(packet);
      }
    }
    benchmark::DoNotOptimize(bytes);
    av_packet_free(&packet);
    av_frame_free(&frame);
    swr_free(&swr);
    avcodec_free_context(&ctx);
  }
}
BENCHMARK(BM_FFmpegAacAlone)->Unit(benchmark::kMillisecond);

}  // namespace
