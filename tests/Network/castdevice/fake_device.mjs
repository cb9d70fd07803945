// A Chromecast stand-in on 127.0.0.1 for the Cast renderer's end-to-end test,
// built on the castv2 package's server. It answers as a device's platform
// receiver and Default Media Receiver do, fetches each loaded track from its
// URL with a Range header as a real device does, and reports on stdout, one
// JSON line per event. A line "finish" on stdin ends the current track.
//
// node fake_device.mjs <key.pem> <cert.pem>

import castv2 from 'castv2';
import proto from 'castv2/lib/proto.js';
import fs from 'node:fs';
import http from 'node:http';
import crypto from 'node:crypto';
import readline from 'node:readline';

const [keyPath, certPath] = process.argv.slice(2);
const server = new castv2.Server({ key: fs.readFileSync(keyPath), cert: fs.readFileSync(certPath) });
const NS = {
  connection: 'urn:x-cast:com.google.cast.tp.connection',
  heartbeat: 'urn:x-cast:com.google.cast.tp.heartbeat',
  receiver: 'urn:x-cast:com.google.cast.receiver',
  media: 'urn:x-cast:com.google.cast.media',
};
const TRANSPORT = 'web-1';
let launched = false;
let volume = 0.4;
let session = 0;
let media = { playerState: 'IDLE', currentTime: 0 };
let client = null;
let sender = 'sender-0';

const say = (event) => process.stdout.write(JSON.stringify(event) + '\n');

function send(from, ns, payload) {
  if (client) server.send(client, from, sender, ns, JSON.stringify(payload));
}

function receiverStatus(requestId) {
  const applications = launched ? [{ appId: 'CC1AD845', transportId: TRANSPORT, sessionId: 's-1' }] : [];
  send('receiver-0', NS.receiver, {
    type: 'RECEIVER_STATUS', requestId: requestId ?? 0,
    status: { applications, volume: { level: volume, muted: false } },
  });
}

function mediaStatus(extra = {}) {
  say({ event: 'state', playerState: media.playerState, currentTime: media.currentTime });
  send(TRANSPORT, NS.media, {
    type: 'MEDIA_STATUS', requestId: 0,
    status: [{ mediaSessionId: session, playerState: media.playerState, currentTime: media.currentTime, ...extra }],
  });
}

// Fetches the track as a device does: a ranged GET of the whole file; then
// plays it, or holds it paused when it was loaded without autoplay.
function fetchTrack(url, autoplay) {
  http.get(url, { headers: { Range: 'bytes=0-' } }, (res) => {
    const hash = crypto.createHash('sha256');
    let bytes = 0;
    res.on('data', (chunk) => { hash.update(chunk); bytes += chunk.length; });
    res.on('end', () => {
      say({ event: 'fetched', url, status: res.statusCode, contentRange: res.headers['content-range'] ?? null,
            contentType: res.headers['content-type'] ?? null, bytes, sha256: hash.digest('hex') });
      media.playerState = autoplay ? 'PLAYING' : 'PAUSED';
      mediaStatus();
    });
  }).on('error', (err) => say({ event: 'fetchFailed', url, error: err.message }));
}

server.on('message', (clientId, source, destination, ns, data) => {
  client = clientId;
  sender = source;
  let payload = {};
  try { payload = JSON.parse(data); } catch { return; }
  say({ event: 'message', ns, destination, type: payload.type, payload });
  if (ns === NS.heartbeat && payload.type === 'PING') {
    send(destination, NS.heartbeat, { type: 'PONG' });
  } else if (ns === NS.receiver && payload.type === 'GET_STATUS') {
    receiverStatus(payload.requestId);
  } else if (ns === NS.receiver && payload.type === 'LAUNCH') {
    launched = true;
    receiverStatus(payload.requestId);
  } else if (ns === NS.receiver && payload.type === 'SET_VOLUME') {
    volume = payload.volume.level;
    receiverStatus(payload.requestId);
  } else if (ns === NS.media && payload.type === 'LOAD') {
    session += 1;
    media = { playerState: 'BUFFERING', currentTime: payload.currentTime ?? 0 };
    mediaStatus();
    fetchTrack(payload.media.contentId, payload.autoplay !== false);
  } else if (ns === NS.media && payload.type === 'PAUSE') {
    media.playerState = 'PAUSED';
    mediaStatus();
  } else if (ns === NS.media && payload.type === 'PLAY') {
    media.playerState = 'PLAYING';
    mediaStatus();
  } else if (ns === NS.media && payload.type === 'SEEK') {
    media.currentTime = payload.currentTime;
    mediaStatus();
  } else if (ns === NS.media && payload.type === 'STOP') {
    media.playerState = 'IDLE';
    mediaStatus({ idleReason: 'CANCELLED' });
  } else if (ns === NS.media && payload.type === 'GET_STATUS') {
    mediaStatus();
  }
});

readline.createInterface({ input: process.stdin }).on('line', (line) => {
  if (line.trim() === 'finish') {
    media.playerState = 'IDLE';
    mediaStatus({ idleReason: 'FINISHED' });
  }
});
process.stdin.on('end', () => process.exit(0));

// castv2 reads its message schema in the background once imported, and a
// message that comes before it was read throws in the server: the device
// listens only once it can read one.
function schemaRead() {
  try {
    proto.CastMessage.serialize({ protocolVersion: 0, sourceId: 'receiver-0', destinationId: 'sender-0',
                                  namespace: NS.heartbeat, payloadType: 0, payloadUtf8: '{}' });
    return true;
  } catch {
    return false;
  }
}
function listenOnceReady() {
  if (!schemaRead()) {
    setTimeout(listenOnceReady, 5);
    return;
  }
  server.listen(0, '127.0.0.1', () => say({ event: 'listening', port: server.server.address().port }));
}
listenOnceReady();
