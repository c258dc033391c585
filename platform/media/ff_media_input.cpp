// Reading with FFmpeg. Precise times come from one pass over the packets:
// a stream ends where its last packet (in presentation order) ends, which
// is what a movie's frames say even when its header says otherwise.
#include "platform/media/ff_media_input.h"

#include <algorithm>
#include <climits>

namespace {

constexpr int kMaxStreams = 16;
constexpr int64_t kMaxScannedPackets = 4'000'000;
constexpr const char* kFormats = "mov,mp4,m4a,3gp,3g2,mj2,caf,wav,aiff,mp3,aac,flac,ogg";
constexpr const char* kDecoders = "h264,mpeg4,hevc,mjpeg,aac,mp3,mp3float,alac,flac,vorbis,opus,pcm_s16le,pcm_s16be,"
                                  "pcm_s24le,pcm_s32le,pcm_f32le,pcm_f32be,pcm_u8,pcm_s8";

struct DecoderContext {
  const FFLibrary* ff;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  ~DecoderContext() {
    ff->avcodec_free_context(&codec);
    ff->av_packet_free(&packet);
    ff->av_frame_free(&frame);
  }
};

}  // namespace

FFMediaInput::~FFMediaInput() { close(); }

void FFMediaInput::close() {
  if (ff_ && format_) ff_->avformat_close_input(&format_);
  streams_.clear();
}

bool FFMediaInput::open(const std::string& path, bool precise, std::string* error) {
  close();
  std::string why;
  if (!(ff_ = ff_library(&why))) {
    if (error) *error = why;
    return false;
  }
  AVDictionary* options = nullptr;
  ff_->av_dict_set(&options, "format_whitelist", kFormats, 0);
  ff_->av_dict_set(&options, "protocol_whitelist", "file", 0);
  ff_->av_dict_set(&options, "codec_whitelist", kDecoders, 0);
  ff_->av_dict_set(&options, "probesize", "1048576", 0);
  ff_->av_dict_set(&options, "analyzeduration", "2000000", 0);
  ff_->av_dict_set(&options, "max_streams", std::to_string(kMaxStreams).c_str(), 0);
  ff_->av_dict_set(&options, "max_index_size", "4194304", 0);
  int r = ff_->avformat_open_input(&format_, path.c_str(), nullptr, &options);
  ff_->av_dict_free(&options);
  if (r >= 0) {
    format_->max_analyze_duration = 2 * AV_TIME_BASE;
    r = ff_->avformat_find_stream_info(format_, nullptr);
  }
  if (r < 0) {
    if (error) *error = "cannot read " + path + ": " + ff_error_text(r);
    close();
    return false;
  }
  for (unsigned i = 0; i < format_->nb_streams; ++i) {
    const AVStream* st = format_->streams[i];
    const AVCodecParameters* par = st->codecpar;
    if (par->codec_type != AVMEDIA_TYPE_VIDEO && par->codec_type != AVMEDIA_TYPE_AUDIO) continue;
    if (st->time_base.num <= 0 || st->time_base.den <= 0) continue;
    Stream s;
    s.index = int(i);
    s.id = st->id > 0 ? st->id : int(i) + 1;
    s.video = par->codec_type == AVMEDIA_TYPE_VIDEO;
    s.timeBase = st->time_base;
    s.start = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
    s.duration = st->duration == AV_NOPTS_VALUE ? 0 : std::max<int64_t>(0, st->duration);
    s.width = par->width;
    s.height = par->height;
    s.frameRate = st->avg_frame_rate;
    s.sampleRate = par->sample_rate;
    s.channels = par->ch_layout.nb_channels;
    if (s.video && (s.width <= 0 || s.height <= 0)) continue;
    if (!s.video && (s.sampleRate <= 0 || s.channels <= 0)) continue;
    streams_.push_back(s);
  }
  if (precise && !scanPackets(error)) {
    close();
    return false;
  }
  return true;
}

bool FFMediaInput::scanPackets(std::string* error) {
  std::vector<int64_t> first(format_->nb_streams, INT64_MAX), end(format_->nb_streams, INT64_MIN);
  AVPacket* packet = ff_->av_packet_alloc();
  if (!packet) return false;
  int64_t count = 0;
  int r;
  while ((r = ff_->av_read_frame(format_, packet)) >= 0 && ++count < kMaxScannedPackets) {
    const auto i = size_t(packet->stream_index);
    const int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if (i < first.size() && pts != AV_NOPTS_VALUE && pts > INT64_MIN / 2 && pts < INT64_MAX / 2) {
      first[i] = std::min(first[i], pts);
      end[i] = std::max(end[i], pts + std::clamp<int64_t>(packet->duration, 0, INT64_MAX / 4));
    }
    ff_->av_packet_unref(packet);
  }
  ff_->av_packet_free(&packet);
  if (r < 0 && r != AVERROR_EOF && count == 0) {
    if (error) *error = "cannot read the media: " + ff_error_text(r);
    return false;
  }
  for (auto& s : streams_) {
    const auto i = size_t(s.index);
    if (first[i] == INT64_MAX) {
      s.start = s.duration = 0;
    } else {
      s.start = first[i];
      s.duration = std::max<int64_t>(0, end[i] - first[i]);
    }
  }
  return true;
}

bool FFMediaInput::decode(int index, int64_t from, const std::function<bool(const AVFrame*, int64_t)>& each,
                          std::string* error) {
  if (!format_ || index < 0 || unsigned(index) >= format_->nb_streams) return false;
  AVStream* st = format_->streams[index];
  DecoderContext d{ff_};
  const AVCodec* codec = ff_->avcodec_find_decoder(st->codecpar->codec_id);
  if (!codec || !(d.codec = ff_->avcodec_alloc_context3(codec)) ||
      ff_->avcodec_parameters_to_context(d.codec, st->codecpar) < 0 || ff_->avcodec_open2(d.codec, codec, nullptr) < 0) {
    if (error) *error = "no decoder for the stream";
    return false;
  }
  d.codec->pkt_timebase = st->time_base;
  d.packet = ff_->av_packet_alloc();
  d.frame = ff_->av_frame_alloc();
  if (!d.packet || !d.frame) return false;
  ff_->avformat_seek_file(format_, index, INT64_MIN, from, from, AVSEEK_FLAG_BACKWARD);
  bool more = true, draining = false;
  while (more) {
    if (!draining) {
      const int r = ff_->av_read_frame(format_, d.packet);
      if (r < 0) {
        draining = true;
        ff_->avcodec_send_packet(d.codec, nullptr);
      } else {
        const bool ours = d.packet->stream_index == index;
        if (ours) ff_->avcodec_send_packet(d.codec, d.packet);  // a bad packet is skipped
        ff_->av_packet_unref(d.packet);
        if (!ours) continue;
      }
    }
    for (;;) {
      const int r = ff_->avcodec_receive_frame(d.codec, d.frame);
      if (r == AVERROR(EAGAIN) && !draining) break;
      if (r < 0) return true;  // end of stream (or a broken one: what decoded stands)
      const int64_t pts = d.frame->best_effort_timestamp != AV_NOPTS_VALUE ? d.frame->best_effort_timestamp : 0;
      more = each(d.frame, pts);
      ff_->av_frame_unref(d.frame);
      if (!more) break;
    }
  }
  return true;
}
