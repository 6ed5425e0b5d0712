// The page's video containers: the encoded frames of one recording put into an MP4 (H.264) or
// a WebM (VP9) file by Mediabunny. Bundled at build time into vastrey-mux.js, which sets the
// global VastreyMux; video.js loads it when a recording starts.
import {
  BufferTarget,
  EncodedPacket,
  EncodedVideoPacketSource,
  Mp4OutputFormat,
  Output,
  WebMOutputFormat,
} from 'mediabunny';

const FORMATS = {
  mp4: { packets: 'avc', format: () => new Mp4OutputFormat({ fastStart: 'in-memory' }) },
  webm: { packets: 'vp9', format: () => new WebMOutputFormat() },
};

// chunks: [{ chunk: EncodedVideoChunk, meta }] in the encoder's order. comment goes where the
// container keeps text (MP4: the 'udta' comment; WebM: the COMMENT tag).
export async function mux({ container, chunks, fps, comment }) {
  const kind = FORMATS[container];
  if (!kind) throw new Error(`no video container '${container}'`);
  const output = new Output({ format: kind.format(), target: new BufferTarget() });
  const source = new EncodedVideoPacketSource(kind.packets);
  output.addVideoTrack(source, { frameRate: fps });
  if (comment) output.setMetadataTags({ comment });
  await output.start();
  for (const { chunk, meta } of chunks) await source.add(EncodedPacket.fromEncodedChunk(chunk), meta);
  await output.finalize();
  return new Uint8Array(output.target.buffer);
}
