// The video encoder, with Debian's FFmpeg libraries: a module of its own (polydemo-video.so),
// which the hosts load only when a video is asked for (host/common/video_module.h), so that a
// run that writes no video never loads FFmpeg and the libraries under it.
#include <cstring>

#include "host/common/output_file.h"
#include "host/common/video_module.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace {

const int SOURCE_W = 320, SOURCE_H = 400;
// One retrace: 800 x 449 dots of the 25.175 MHz dot clock, reduced.
const AVRational RETRACE = {DISPLAY_FRAME_DOTS / 200, DISPLAY_DOT_CLOCK_HZ / 200};

}  // namespace

struct VideoState {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  std::string temp_path;  // what the muxer writes; renamed to the path at the end
  bool header_written = false;
  bool have_picture = false;  // frame holds the last picture
  // .mp4: the palette's colours as Y, U and V, made by swscale once per palette.
  bool have_palette = false;
  uint32_t palette[256] = {};
  uint8_t y[256] = {}, u[256] = {}, v[256] = {};
  SwsContext* palette_sws = nullptr;
};

namespace {

std::string av_reason(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

bool fail(VideoWriter* w, const std::string& why) {
  if (!w->failed) {
    w->failed = true;
    w->error = "cannot write " + w->path + ": " + why;
  }
  return false;
}

void free_state(VideoWriter* w, bool remove_file) {
  VideoState* s = w->state;
  if (!s) return;
  if (s->codec) avcodec_free_context(&s->codec);
  if (s->format) {
    if (s->format->pb) avio_closep(&s->format->pb);
    avformat_free_context(s->format);
  }
  av_frame_free(&s->frame);
  av_packet_free(&s->packet);
  sws_freeContext(s->palette_sws);
  if (remove_file && !s->temp_path.empty()) remove(s->temp_path.c_str());
  delete s;
  w->state = nullptr;
}

// Sends a frame (or the end, nullptr) and writes every packet the encoder gives back.
bool encode(VideoWriter* w, AVFrame* frame) {
  VideoState* s = w->state;
  int status = avcodec_send_frame(s->codec, frame);
  if (status < 0) return fail(w, "encoding failed: " + av_reason(status));
  for (;;) {
    status = avcodec_receive_packet(s->codec, s->packet);
    if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return true;
    if (status < 0) return fail(w, "encoding failed: " + av_reason(status));
    av_packet_rescale_ts(s->packet, s->codec->time_base, s->stream->time_base);
    s->packet->stream_index = s->stream->index;
    status = av_interleaved_write_frame(s->format, s->packet);
    if (status < 0) return fail(w, av_reason(status));
  }
}

// The palette's Y, U and V as swscale makes them (BT.601, limited range): each colour as a 2x2
// block of a 512x2 picture, so that its chroma sample is its own.
bool convert_palette(VideoState* s, const uint32_t* palette) {
  uint32_t rgb[2][512];
  for (int i = 0; i < 256; ++i)
    rgb[0][2 * i] = rgb[0][2 * i + 1] = rgb[1][2 * i] = rgb[1][2 * i + 1] = palette[i];
  uint8_t y[2][512], u[256], v[256];
  const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(rgb)};
  int in_stride[1] = {512 * 4};
  uint8_t* out[3] = {&y[0][0], u, v};
  int out_stride[3] = {512, 256, 256};
  if (sws_scale(s->palette_sws, in, in_stride, 0, 2, out, out_stride) != 2) return false;
  for (int i = 0; i < 256; ++i) {
    s->y[i] = y[0][2 * i];
    s->u[i] = u[i];
    s->v[i] = v[i];
  }
  memcpy(s->palette, palette, sizeof s->palette);
  s->have_palette = true;
  return true;
}

// The picture into s->frame at the writer's scale.
bool fill_frame(VideoWriter* w, const ScanFrame* f) {
  VideoState* s = w->state;
  const int n = w->scale;
  uint32_t palette[256] = {};
  memcpy(palette, f->palette, sizeof(uint32_t) * static_cast<size_t>(f->palette_size));
  AVFrame* target = s->frame;
  int status = av_frame_make_writable(target);
  if (status < 0) return fail(w, av_reason(status));
  if (w->format == VIDEO_MKV) {
    // BGR0, 4 bytes a pixel, each the palette's colour exactly.
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i) {
      uint32_t c = palette[i];
      colours[i] = (c >> 16 & 0xFF) | (c & 0xFF00) | (c & 0xFF) << 16;
    }
    for (int y = 0; y < SOURCE_H; ++y) {
      const uint8_t* src = f->index + static_cast<size_t>(y) * SOURCE_W;
      uint32_t* row = reinterpret_cast<uint32_t*>(target->data[0] +
                                                  static_cast<size_t>(y * n) * target->linesize[0]);
      for (int x = 0; x < SOURCE_W; ++x)
        for (int k = 0; k < n; ++k) row[x * n + k] = colours[src[x]];
      for (int k = 1; k < n; ++k)
        memcpy(target->data[0] + static_cast<size_t>(y * n + k) * target->linesize[0], row,
               static_cast<size_t>(SOURCE_W * n * 4));
    }
    return true;
  }
  // .mp4: Y for every pixel, U and V for every 2x2 block, from the palette's own values; a
  // block's chroma is the mean of its four pixels' (at an even scale, one source pixel's).
  if (!s->have_palette || memcmp(s->palette, palette, sizeof palette) != 0)
    if (!convert_palette(s, palette)) return fail(w, "colour conversion failed");
  AVFrame* out = s->frame;
  for (int y = 0; y < SOURCE_H; ++y) {
    const uint8_t* src = f->index + static_cast<size_t>(y) * SOURCE_W;
    uint8_t* luma = out->data[0] + static_cast<size_t>(y * n) * out->linesize[0];
    if (n == 1) {
      for (int x = 0; x < SOURCE_W; ++x) luma[x] = s->y[src[x]];
    } else {
      for (int x = 0; x < SOURCE_W; ++x) memset(luma + x * n, s->y[src[x]], static_cast<size_t>(n));
    }
    for (int k = 1; k < n; ++k)
      memcpy(out->data[0] + static_cast<size_t>(y * n + k) * out->linesize[0], luma,
             static_cast<size_t>(SOURCE_W * n));
  }
  const int chroma_w = SOURCE_W * n / 2, chroma_h = SOURCE_H * n / 2;
  for (int cy = 0; cy < chroma_h; ++cy) {
    // The two source rows under this chroma row (the same row when the scale is even).
    const uint8_t* r0 = f->index + static_cast<size_t>(2 * cy / n) * SOURCE_W;
    const uint8_t* r1 = f->index + static_cast<size_t>((2 * cy + 1) / n) * SOURCE_W;
    uint8_t* u = out->data[1] + static_cast<size_t>(cy) * out->linesize[1];
    uint8_t* v = out->data[2] + static_cast<size_t>(cy) * out->linesize[2];
    for (int cx = 0; cx < chroma_w; ++cx) {
      int x0 = 2 * cx / n, x1 = (2 * cx + 1) / n;
      int a = r0[x0], b = r0[x1], d = r1[x0], e = r1[x1];
      u[cx] = static_cast<uint8_t>((s->u[a] + s->u[b] + s->u[d] + s->u[e] + 2) / 4);
      v[cx] = static_cast<uint8_t>((s->v[a] + s->v[b] + s->v[d] + s->v[e] + 2) / 4);
    }
  }
  return true;
}

}  // namespace

namespace {

bool encoder_available(VideoFormat format) {
  return avcodec_find_encoder_by_name(video_encoder_name(format)) != nullptr;
}

// The writer comes set up by video_open (video_writer.cpp): its path, format (a known one),
// threads, and nothing failed or written yet.
VideoOpenResult open_video(VideoWriter* w, const char* path, int scale, int threads,
                           std::string* error) {
  w->scale = scale > 0 ? scale : video_default_scale(w->format);
  av_log_set_level(AV_LOG_ERROR);
  const char* encoder_name = video_encoder_name(w->format);
  const AVCodec* encoder = avcodec_find_encoder_by_name(encoder_name);
  if (!encoder) {
    w->failed = true;
    w->error = std::string("cannot write ") + path + ": this FFmpeg has no " + encoder_name +
               " encoder (Debian's libavcodec has it)";
    if (error) *error = w->error;
    return VIDEO_NO_ENCODER;
  }
  VideoState* s = w->state = new VideoState;
  s->temp_path = output_temp_path(path);
  const std::string& file = s->temp_path.empty() ? w->path : s->temp_path;
  const int width = SOURCE_W * w->scale, height = SOURCE_H * w->scale;

  auto give_up = [&](const std::string& why) {
    fail(w, why);
    free_state(w, true);
    if (error) *error = w->error;
    return VIDEO_OPEN_FAILED;
  };
  int status = avformat_alloc_output_context2(&s->format, nullptr,
                                              w->format == VIDEO_MP4 ? "mp4" : "matroska",
                                              file.c_str());
  if (status < 0 || !s->format) return give_up(av_reason(status));
  s->codec = avcodec_alloc_context3(encoder);
  s->frame = av_frame_alloc();
  s->packet = av_packet_alloc();
  if (!s->codec || !s->frame || !s->packet) return give_up("out of memory");
  AVCodecContext* c = s->codec;
  c->width = width;
  c->height = height;
  c->time_base = RETRACE;
  c->framerate = av_inv_q(RETRACE);
  // Pixels 5/3 as wide as high make the 320x400 picture (at any scale) 4:3.
  c->sample_aspect_ratio = AVRational{5, 3};
  c->thread_count = threads;
  if (w->format == VIDEO_MP4) {
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->color_range = AVCOL_RANGE_MPEG;
    c->colorspace = AVCOL_SPC_SMPTE170M;
    c->color_primaries = AVCOL_PRI_SMPTE170M;
    c->color_trc = AVCOL_TRC_SMPTE170M;
    c->gop_size = 350;  // a key frame every five seconds or so
    // The fastest preset: the demo's flat colours on black need none of the slower tools, and
    // it keeps encoding well ahead of the display on one core (see the README's figures).
    av_opt_set(c->priv_data, "preset", "ultrafast", 0);
    av_opt_set(c->priv_data, "tune", "animation", 0);
    av_opt_set(c->priv_data, "crf", "18", 0);
  } else {
    // Lossless H.264 in RGB (High 4:4:4 Predictive at quantiser 0): about three times as fast
    // as FFV1 here, and as exact.
    c->pix_fmt = AV_PIX_FMT_BGR0;
    c->gop_size = 350;
    av_opt_set(c->priv_data, "preset", "ultrafast", 0);
    av_opt_set(c->priv_data, "qp", "0", 0);
  }
  if (s->format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  status = avcodec_open2(c, encoder, nullptr);
  if (status < 0) return give_up("cannot start the " + std::string(encoder_name) +
                                 " encoder: " + av_reason(status));
  s->stream = avformat_new_stream(s->format, nullptr);
  if (!s->stream) return give_up("out of memory");
  s->stream->time_base = RETRACE;
  s->stream->avg_frame_rate = av_inv_q(RETRACE);
  s->stream->sample_aspect_ratio = c->sample_aspect_ratio;
  status = avcodec_parameters_from_context(s->stream->codecpar, c);
  if (status < 0) return give_up(av_reason(status));

  s->frame->format = c->pix_fmt;
  s->frame->width = width;
  s->frame->height = height;
  s->frame->sample_aspect_ratio = c->sample_aspect_ratio;
  status = av_frame_get_buffer(s->frame, 0);
  if (status < 0) return give_up(av_reason(status));
  if (w->format == VIDEO_MP4) {
    s->palette_sws = sws_getContext(512, 2, AV_PIX_FMT_RGB0, 512, 2, AV_PIX_FMT_YUV420P,
                                    SWS_POINT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (!s->palette_sws) return give_up("no colour conversion");
  }

  status = avio_open(&s->format->pb, file.c_str(), AVIO_FLAG_WRITE);
  if (status < 0) return give_up(av_reason(status));
  AVDictionary* options = nullptr;
  if (w->format == VIDEO_MP4) av_dict_set(&options, "movflags", "+faststart", 0);
  status = avformat_write_header(s->format, &options);
  av_dict_free(&options);
  if (status < 0) return give_up(av_reason(status));
  s->header_written = true;
  return VIDEO_OPENED;
}

bool add_frame(VideoWriter* w, const ScanFrame* frame, bool same_as_before);

bool repeat_frame(VideoWriter* w) {
  if (w->failed || !w->state) return false;
  if (!w->state->have_picture) return true;
  ScanFrame* none = nullptr;
  return add_frame(w, none, true);
}

bool add_frame(VideoWriter* w, const ScanFrame* frame, bool same_as_before) {
  if (w->failed || !w->state) return false;
  VideoState* s = w->state;
  if (!(same_as_before && s->have_picture) &&
      (frame->text_mode || frame->width != SOURCE_W || frame->height != SOURCE_H))
    return true;
  if (!same_as_before || !s->have_picture) {
    if (!fill_frame(w, frame)) {
      free_state(w, true);
      return false;
    }
    s->have_picture = true;
  } else {
    // The same picture again: a frame of its own for the encoder, which may still hold the
    // one sent before.
    int status = av_frame_make_writable(s->frame);
    if (status < 0) {
      fail(w, av_reason(status));
      free_state(w, true);
      return false;
    }
  }
  s->frame->pts = static_cast<int64_t>(w->frames);
  if (!encode(w, s->frame)) {
    free_state(w, true);
    return false;
  }
  ++w->frames;
  return true;
}

bool close_video(VideoWriter* w, std::string* error) {
  VideoState* s = w->state;
  // A video of no frame would be a file that no player shows: nothing is written instead, and
  // the caller is told, as for any output that could not be made.
  if (!w->failed && s && w->frames == 0)
    fail(w, "no graphics-mode picture came to record (nothing written)");
  if (!w->failed && s) {
    bool ok = encode(w, nullptr);
    if (ok) {
      int status = av_write_trailer(s->format);
      if (status < 0) ok = fail(w, av_reason(status));
    }
    if (ok) {
      int status = avio_closep(&s->format->pb);
      if (status < 0) ok = fail(w, av_reason(status));
    }
    if (ok) {
      std::string temp = s->temp_path;
      s->temp_path.clear();
      free_state(w, false);
      if (!output_finish_temp(temp, w->path, &w->error)) w->failed = true;
    }
  }
  free_state(w, true);
  if (w->failed) {
    if (error) *error = w->error;
    return false;
  }
  return true;
}

void abandon(VideoWriter* w) { free_state(w, true); }

const VideoModule MODULE = {VIDEO_MODULE_VERSION, sizeof(VideoWriter), sizeof(ScanFrame),
                            encoder_available, open_video, add_frame, repeat_frame,
                            close_video, abandon};

}  // namespace

extern "C" __attribute__((visibility("default"))) const VideoModule* polydemo_video_module() {
  return &MODULE;
}
