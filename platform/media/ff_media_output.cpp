// Writing with FFmpeg: libx264 at a constant quality (veryfast for a real-
// time recorder, medium for an export), 4:2:0 where both sides are even
// and 4:4:4 where one is odd (4:2:0 cannot code an odd side exactly);
// AAC-LC from FFmpeg's own encoder, fed whole 1024-sample frames.
#include "platform/media/ff_media_output.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kSinkBufferBytes = 1 << 16;

int sinkWrite(void* opaque, uint8_t* data, int size) {
  auto* sink = static_cast<FFMediaOutput::Sink*>(opaque);
  return sink->write(data, size);
}

int64_t sinkSeek(void* opaque, int64_t offset, int whence) {
  auto* sink = static_cast<FFMediaOutput::Sink*>(opaque);
  return sink->seek(offset, whence);
}

bool isX264(const AVCodec* codec) { return std::string(codec->name) == "libx264"; }

// The video encoders to try, best first: libx264, any other H.264 encoder
// that is not a hardware one, then MPEG-4 part 2.
std::vector<const AVCodec*> videoEncoderCandidates(const FFLibrary& ff) {
  std::vector<const AVCodec*> list;
  if (const AVCodec* x264 = ff.avcodec_find_encoder_by_name("libx264")) list.push_back(x264);
  void* it = nullptr;
  while (const AVCodec* c = ff.av_codec_iterate(&it)) {
    if (ff.av_codec_is_encoder(c) && c->id == AV_CODEC_ID_H264 && !isX264(c) &&
        !(c->capabilities & AV_CODEC_CAP_HARDWARE) && c->type == AVMEDIA_TYPE_VIDEO)
      list.push_back(c);
  }
  if (const AVCodec* mpeg4 = ff.avcodec_find_encoder(AV_CODEC_ID_MPEG4)) list.push_back(mpeg4);
  return list;
}

}  // namespace

FFMediaOutput::~FFMediaOutput() { abandon(); }

bool FFMediaOutput::fail(std::string* error, const std::string& what, int code) {
  if (error) *error = code ? what + ": " + ff_error_text(code) : what;
  return false;
}

bool FFMediaOutput::openContainer(const char* format, std::string* error) {
  std::string why;
  if (!(ff_ = ff_library(&why))) return fail(error, why);
  if (int r = ff_->avformat_alloc_output_context2(&format_, nullptr, format, nullptr); r < 0 || !format_)
    return fail(error, std::string("no container writer for ") + format, r);
  return true;
}

bool FFMediaOutput::openFile(const std::string& path, const char* format, std::string* error) {
  if (!openContainer(format, error)) return false;
  if (int r = ff_->avio_open(&format_->pb, path.c_str(), AVIO_FLAG_WRITE); r < 0) {
    release();
    return fail(error, "cannot create " + path, r);
  }
  ownsFile_ = true;
  return true;
}

bool FFMediaOutput::openSink(Sink sink, const char* format, std::string* error) {
  if (!openContainer(format, error)) return false;
  sink_ = std::move(sink);
  auto* buffer = static_cast<unsigned char*>(ff_->av_malloc(kSinkBufferBytes));
  customIO_ = buffer ? ff_->avio_alloc_context(buffer, kSinkBufferBytes, 1, &sink_, nullptr, sinkWrite, sinkSeek)
                     : nullptr;
  if (!customIO_) {
    ff_->av_free(buffer);
    release();
    return fail(error, "out of memory for the output");
  }
  format_->pb = customIO_;
  format_->flags |= AVFMT_FLAG_CUSTOM_IO;
  return true;
}

bool FFMediaOutput::openVideoEncoder(const AVCodec* codec, const Video& video) {
  AVCodecContext* c = ff_->avcodec_alloc_context3(codec);
  if (!c) return false;
  c->width = video.width;
  c->height = video.height;
  c->time_base = video.timeBase;
  const bool odd = ((video.width | video.height) & 1) != 0;
  c->pix_fmt = odd && isX264(codec) ? AV_PIX_FMT_YUV444P : AV_PIX_FMT_YUV420P;
  c->colorspace = AVCOL_SPC_SMPTE170M;
  c->color_primaries = AVCOL_PRI_SMPTE170M;
  c->color_trc = AVCOL_TRC_SMPTE170M;
  c->color_range = AVCOL_RANGE_MPEG;
  if (video.fragmentSeconds > 0) {  // a key frame opens every fragment (forced in writeVideo)
    fragmentTicks_ = std::max<int64_t>(1, std::llround(video.fragmentSeconds * video.timeBase.den / video.timeBase.num));
    c->gop_size = int(std::min<int64_t>(fragmentTicks_, 1 << 20));
  }
  if (format_->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  // A recorder's frames go out in the order they come: no B-frames, so a
  // fragmented movie (which has no edit list) still starts at time zero.
  if (video.realTime) c->max_b_frames = 0;
  AVDictionary* options = nullptr;
  if (isX264(codec)) {
    ff_->av_dict_set(&options, "preset", video.realTime ? "veryfast" : "medium", 0);
    ff_->av_dict_set(&options, "crf", video.realTime ? "18" : "16", 0);
    ff_->av_dict_set(&options, "forced-idr", "1", 0);
  } else {
    c->flags |= AV_CODEC_FLAG_QSCALE;
    c->global_quality = FF_QP2LAMBDA * 3;
  }
  const int r = ff_->avcodec_open2(c, codec, &options);
  ff_->av_dict_free(&options);
  if (r < 0) {
    ff_->avcodec_free_context(&c);
    return false;
  }
  video_ = c;
  videoEncoderName_ = codec->name;
  return true;
}

std::string FFMediaOutput::videoEncoderAvailable() {
  const FFLibrary* ff = ff_library();
  if (!ff) return "";
  auto list = videoEncoderCandidates(*ff);
  return list.empty() ? "" : list.front()->name;
}

bool FFMediaOutput::addVideo(const Video& video, std::string* error) {
  if (!format_ || started_ || video_) return fail(error, "the output takes no video stream now");
  for (const AVCodec* codec : videoEncoderCandidates(*ff_))
    if (openVideoEncoder(codec, video)) break;
  if (!video_)
    return fail(error, "no video encoder takes " + std::to_string(video.width) + "x" + std::to_string(video.height));
  videoStream_ = ff_->avformat_new_stream(format_, nullptr);
  if (!videoStream_) return fail(error, "cannot add the video stream");
  videoStream_->time_base = video_->time_base;
  ff_->avcodec_parameters_from_context(videoStream_->codecpar, video_);
  if (video.timeBase.num == 1)  // the movie keeps the caller's timescale
    ff_->av_opt_set_int(format_->priv_data, "video_track_timescale", video.timeBase.den, 0);
  if (video.fragmentSeconds > 0) {
    ff_->av_opt_set(format_->priv_data, "movflags", "frag_keyframe+empty_moov", 0);
    ff_->av_opt_set_int(format_->priv_data, "min_frag_duration", int64_t(video.fragmentSeconds * 1e6), 0);
    // Every whole fragment goes to the file at once rather than waiting in
    // the I/O buffer, so a process killed mid-part keeps what it finished.
    ff_->av_opt_set_int(format_, "flush_packets", 1, 0);
  }
  return true;
}

bool FFMediaOutput::addAudio(const Audio& audio, std::string* error) {
  if (!format_ || started_ || audio_) return fail(error, "the output takes no audio stream now");
  const AVCodec* codec = ff_->avcodec_find_encoder_by_name("aac");
  if (!codec || !(audio_ = ff_->avcodec_alloc_context3(codec))) return fail(error, "no AAC encoder");
  audio_->sample_fmt = AV_SAMPLE_FMT_FLTP;
  audio_->sample_rate = audio.sampleRate;
  ff_->av_channel_layout_default(&audio_->ch_layout, audio.channels);
  audio_->bit_rate = audio.bitRate;
  audio_->time_base = AVRational{1, audio.sampleRate};
  if (format_->oformat->flags & AVFMT_GLOBALHEADER) audio_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (int r = ff_->avcodec_open2(audio_, codec, nullptr); r < 0) return fail(error, "cannot open the AAC encoder", r);
  audioStream_ = ff_->avformat_new_stream(format_, nullptr);
  fifo_ = ff_->av_audio_fifo_alloc(audio_->sample_fmt, audio.channels, audio_->frame_size * 4);
  if (!audioStream_ || !fifo_) return fail(error, "cannot add the audio stream");
  audioStream_->time_base = audio_->time_base;
  ff_->avcodec_parameters_from_context(audioStream_->codecpar, audio_);
  return true;
}

bool FFMediaOutput::start(std::string* error) {
  if (!format_ || started_) return fail(error, "the output is not open");
  if (!(packet_ = ff_->av_packet_alloc())) return fail(error, "out of memory");
  if (int r = ff_->avformat_write_header(format_, nullptr); r < 0) return fail(error, "cannot write the header", r);
  started_ = true;
  return true;
}

bool FFMediaOutput::writeVideo(const uint8_t* const planes[4], const int strides[4], AVPixelFormat format,
                               int width, int height, int64_t pts, std::string* error) {
  if (!started_ || !video_) return fail(error, "the output has no video stream");
  if (pending_ && pts <= pendingPts_) return fail(error, "frame times must increase");
  AVFrame* frame = ff_->av_frame_alloc();
  if (!frame) return fail(error, "out of memory");
  frame->format = video_->pix_fmt;
  frame->width = video_->width;
  frame->height = video_->height;
  if (int r = ff_->av_frame_get_buffer(frame, 0); r < 0) {
    ff_->av_frame_free(&frame);
    return fail(error, "out of memory for a frame", r);
  }
  scaler_ = ff_->sws_getCachedContext(scaler_, width, height, format, video_->width, video_->height, video_->pix_fmt,
                                      SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr,
                                      nullptr);
  if (!scaler_) {
    ff_->av_frame_free(&frame);
    return fail(error, "cannot convert the frame's pixels");
  }
  ff_->sws_scale(scaler_, planes, strides, 0, height, frame->data, frame->linesize);
  frame->pts = pts;
  if (fragmentTicks_ > 0 && pts >= nextKeyPts_) {  // the next fragment starts here
    frame->pict_type = AV_PICTURE_TYPE_I;
    nextKeyPts_ = (pts / fragmentTicks_ + 1) * fragmentTicks_;
  }
  bool ok = true;
  if (pending_) {
    lastDuration_ = pts - pendingPts_;
    durations_[pendingPts_] = lastDuration_;
    ok = sendVideo(pending_, error);
    ff_->av_frame_free(&pending_);
  }
  pending_ = frame;
  pendingPts_ = pts;
  return ok;
}

bool FFMediaOutput::sendVideo(AVFrame* frame, std::string* error) {
  if (frame) ++videoFrames_;
  if (int r = ff_->avcodec_send_frame(video_, frame); r < 0) return fail(error, "the video encoder failed", r);
  return drain(video_, videoStream_, error);
}

bool FFMediaOutput::drain(AVCodecContext* codec, AVStream* stream, std::string* error) {
  for (;;) {
    const int r = ff_->avcodec_receive_packet(codec, packet_);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) return fail(error, "the encoder failed", r);
    if (codec == video_) {
      auto it = durations_.find(packet_->pts);
      if (it != durations_.end()) {
        packet_->duration = it->second;
        durations_.erase(it);
      }
    }
    packet_->stream_index = stream->index;
    ff_->av_packet_rescale_ts(packet_, codec->time_base, stream->time_base);
    if (int w = ff_->av_interleaved_write_frame(format_, packet_); w < 0) return fail(error, "cannot write", w);
  }
}

bool FFMediaOutput::writeAudio(const uint8_t* const* data, int frames, AVSampleFormat format, int sampleRate,
                               const AVChannelLayout& layout, std::string* error) {
  if (!started_ || !audio_) return fail(error, "the output has no audio stream");
  if (frames <= 0) return true;
  if (!resampler_ || resamplerIn_ != format || resamplerRate_ != sampleRate ||
      resamplerChannels_ != layout.nb_channels) {
    ff_->swr_free(&resampler_);
    if (int r = ff_->swr_alloc_set_opts2(&resampler_, &audio_->ch_layout, audio_->sample_fmt, audio_->sample_rate,
                                         const_cast<AVChannelLayout*>(&layout), format, sampleRate, 0, nullptr);
        r < 0 || ff_->swr_init(resampler_) < 0)
      return fail(error, "cannot convert the audio samples", r);
    resamplerIn_ = format;
    resamplerRate_ = sampleRate;
    resamplerChannels_ = layout.nb_channels;
  }
  const int capacity = int(int64_t(frames) * audio_->sample_rate / sampleRate) + 512;
  std::vector<std::vector<float>> planes(size_t(audio_->ch_layout.nb_channels), std::vector<float>(size_t(capacity)));
  std::vector<uint8_t*> out;
  for (auto& p : planes) out.push_back(reinterpret_cast<uint8_t*>(p.data()));
  const int n = ff_->swr_convert(resampler_, out.data(), capacity, const_cast<const uint8_t**>(data), frames);
  if (n < 0) return fail(error, "cannot convert the audio samples", n);
  if (ff_->av_audio_fifo_write(fifo_, reinterpret_cast<void**>(out.data()), n) < n)
    return fail(error, "out of memory for audio");
  return encodeAudioFifo(false, error);
}

bool FFMediaOutput::encodeAudioFifo(bool flush, std::string* error) {
  const int frameSize = audio_->frame_size > 0 ? audio_->frame_size : 1024;
  while (ff_->av_audio_fifo_size(fifo_) >= frameSize || (flush && ff_->av_audio_fifo_size(fifo_) > 0)) {
    AVFrame* frame = ff_->av_frame_alloc();
    if (!frame) return fail(error, "out of memory");
    frame->nb_samples = std::min(frameSize, ff_->av_audio_fifo_size(fifo_));
    frame->format = audio_->sample_fmt;
    frame->sample_rate = audio_->sample_rate;
    ff_->av_channel_layout_copy(&frame->ch_layout, &audio_->ch_layout);
    int r = ff_->av_frame_get_buffer(frame, 0);
    if (r >= 0) r = ff_->av_audio_fifo_read(fifo_, reinterpret_cast<void**>(frame->data), frame->nb_samples);
    frame->pts = audioPts_;
    audioPts_ += frame->nb_samples;
    const bool ok = r >= 0 && sendAudio(frame, error);
    ff_->av_frame_free(&frame);
    if (!ok) return r < 0 ? fail(error, "out of memory for audio", r) : false;
  }
  return true;
}

bool FFMediaOutput::sendAudio(AVFrame* frame, std::string* error) {
  if (int r = ff_->avcodec_send_frame(audio_, frame); r < 0) return fail(error, "the audio encoder failed", r);
  return drain(audio_, audioStream_, error);
}

bool FFMediaOutput::finish(std::string* error) {
  if (!started_) {
    release();
    return fail(error, "the output was never started");
  }
  bool ok = true;
  if (pending_) {
    durations_[pendingPts_] = videoEnd_ > pendingPts_ ? videoEnd_ - pendingPts_ : lastDuration_;
    ok = sendVideo(pending_, error);
    ff_->av_frame_free(&pending_);
  }
  if (ok && video_) ok = sendVideo(nullptr, error);
  if (ok && audio_ && resampler_) {
    std::vector<std::vector<float>> planes(size_t(audio_->ch_layout.nb_channels), std::vector<float>(4096));
    std::vector<uint8_t*> out;
    for (auto& p : planes) out.push_back(reinterpret_cast<uint8_t*>(p.data()));
    const int n = ff_->swr_convert(resampler_, out.data(), 4096, nullptr, 0);
    if (n > 0) ff_->av_audio_fifo_write(fifo_, reinterpret_cast<void**>(out.data()), n);
  }
  if (ok && audio_) ok = encodeAudioFifo(true, error) && sendAudio(nullptr, error);
  if (ok) {
    if (int r = ff_->av_write_trailer(format_); r < 0) ok = fail(error, "cannot finish the file", r);
  }
  release();
  return ok;
}

void FFMediaOutput::abandon() { release(); }

void FFMediaOutput::release() {
  if (!ff_) return;
  ff_->av_frame_free(&pending_);
  ff_->avcodec_free_context(&video_);
  ff_->avcodec_free_context(&audio_);
  ff_->sws_freeContext(scaler_);
  scaler_ = nullptr;
  ff_->swr_free(&resampler_);
  if (fifo_) ff_->av_audio_fifo_free(fifo_);
  fifo_ = nullptr;
  ff_->av_packet_free(&packet_);
  if (format_) {
    if (ownsFile_) ff_->avio_closep(&format_->pb);
    if (customIO_) {
      ff_->av_free(customIO_->buffer);
      ff_->avio_context_free(&customIO_);
      format_->pb = nullptr;
    }
    ff_->avformat_free_context(format_);
    format_ = nullptr;
  }
  ownsFile_ = false;
  started_ = false;
  videoStream_ = audioStream_ = nullptr;
  durations_.clear();
}
