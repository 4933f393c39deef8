// The window's fixed layout: one block of markup written into #app once at
// start-up. Its element ids are how every other part of the page finds its
// elements, and its classes are what the style sheet styles; only the
// contents of #tracks, #inspector and #trackInspector are rebuilt later.
import { escapeHtml } from '../editor/text';

export interface LayoutSettings {
  /** The maker's web-site address, shown as the footer link's text. */
  siteUrl: string;
  /** Footer text before the site link. */
  creditLine: string;
}

function header(): string {
  return `<header class="top bevel">
  <div class="brand">
    <img class="mark" src="./app-icon.png" alt="">
    <div><strong>QRVL <span>TEMBREL</span></strong><small>TEMBREL BY QUORVEL</small></div>
  </div>
  <div class="actions">
    <span class="pill"><span class="led"></span>LOCAL AUDIO ENGINE</span>
    <button class="gel" id="rename">✎ Session</button>
    <button class="gel" id="save">Save Project</button>
    <button class="gel primary" id="export">↓ Export WAV</button>
  </div>
</header>`;
}

function leftPanel(): string {
  return `<aside class="side bevel">
    <div class="panel-title">Studio Tools</div>
    <div class="vertical">
      <button class="gel primary" id="import">＋ Import Audio</button>
      <button class="gel" id="addtrack">＋ Empty Track</button>
      <button class="gel" id="split">✂ Cut / Split at Playhead</button>
      <button class="gel" id="trim">⇤ Trim Left to Playhead</button>
      <button class="gel" id="duplicate">⧉ Duplicate Clip</button>
      <button class="gel" id="delclip">⌫ Delete Clip</button>
      <button class="gel on" id="snap" title="Snap clips to other clip edges, the playhead and the grid. Hold ⌥ while dragging to move freely.">⌁ Snap: On</button>
      <div class="undorow">
        <button class="gel" id="undo" title="Undo (⌘Z)">↶ Undo</button>
        <button class="gel" id="redo" title="Redo (⇧⌘Z)">↷ Redo</button>
      </div>
    </div>
    <div class="box well" style="margin-top:16px">
      <h3>Session</h3>
      <p class="sessionname" id="session">Untitled Session</p>
      <div class="field">Tracks <span id="trackCount">0 tracks</span></div>
      <div class="field">Zoom <span id="zoomText">80 px/s</span></div>
      <input type="range" id="zoom" min="0" max="1000" step="1" style="width:100%" title="Timeline zoom: left shows more time, right shows more detail">
      <div class="zoombtns">
        <button class="gel round" id="zoomOut" title="Zoom out (⌘−)">−</button>
        <button class="gel" id="zoomFit" title="Show the whole file (⇧⌘F)">⤢ Zoom to Fit</button>
        <button class="gel round" id="zoomIn" title="Zoom in (⌘=)">+</button>
      </div>
    </div>
    <div class="box well">
      <h3>File support</h3>
      <p>WAV, MP3, M4A, AAC, FLAC, AIFF and other formats macOS can decode. Export: stereo 16-bit WAV.</p>
    </div>
  </aside>`;
}

function mainArea(): string {
  return `<main class="main bevel">
    <div class="transport">
      <div class="cluster">
        <button class="gel round big" id="rewind" title="Rewind to start">⏮</button>
        <button class="gel primary playbtn" id="play"><span class="ico">▶</span> Play</button>
        <button class="gel hot" id="record"><span class="ico rec">●</span> Record</button>
        <span class="time lcd" id="time">00:00.0</span>
      </div>
      <div class="cluster meters">
        <div class="meter"><span>L</span><div class="meterbar"><div id="meterL"></div></div></div>
        <div class="meter"><span>R</span><div class="meterbar"><div id="meterR"></div></div></div>
      </div>
    </div>
    <div class="statusline"><span class="led"></span><span class="status" id="status">Ready for your first track</span></div>
    <div class="sectionbar"><span>ARRANGEMENT · DRAG CLIPS TO MOVE · CLICK TIMELINE TO SEEK · SCROLL SIDEWAYS FOR THE FULL WAVEFORM</span><span>44.1 kHz export · Stereo</span></div>
    <div class="tracks well" id="tracks"></div>
    <div class="sectionbar"><span>NON-DESTRUCTIVE TIMELINE</span><span>Files stay on your Mac during processing</span></div>
  </main>`;
}

function masterControl(label: string, control: string): string {
  return `<label class="field">${label} ${control}</label>`;
}

function rightPanel(): string {
  return `<aside class="side right bevel">
    <div class="panel-title">Mix &amp; Master</div>
    <div class="box well selectedbox"><h3>Clip Inspector</h3><div id="inspector"></div></div>
    <div class="box well"><h3>Track Mixer</h3><div id="trackInspector"></div></div>
    <div class="box well">
      <h3>Master Processing</h3>
      ${masterControl('Low EQ', '<input type="range" id="low" min="-18" max="18" step="1" value="0">')}
      ${masterControl('High EQ', '<input type="range" id="high" min="-18" max="18" step="1" value="0">')}
      ${masterControl('Compression', '<input type="range" id="comp" min="0" max="100" step="1" value="40">')}
      ${masterControl('Limiter', '<input type="checkbox" id="limiter" checked>')}
      ${masterControl('Master level', '<input type="range" id="master" min="0" max="1.5" step="0.01" value="1">')}
      <p>Changes are heard live while playing, and used by Export.</p>
    </div>
    <div class="notice"><b>Mac edition</b><br>Audio is processed on your Mac. Save Project writes a session manifest, not a self-contained archive: keep the original audio files. Quitting clears loaded audio.</div>
  </aside>`;
}

function footer(settings: LayoutSettings): string {
  return `<footer class="footer bevel">
  <span>${escapeHtml(settings.creditLine)}<a id="siteLink" href="#">${escapeHtml(settings.siteUrl)}</a></span>
  <span>Space: Play/Stop · S: Cut · Delete: Remove selected · ⌘Z/⇧⌘Z: Undo/Redo · ⌥-drag: no snap</span>
</footer>`;
}

/** The whole window layout, written into #app by buildApp. */
export function layoutHtml(settings: LayoutSettings): string {
  return `<div class="app">
${header()}
<div class="workspace">
  ${leftPanel()}
  ${mainArea()}
  ${rightPanel()}
</div>
${footer(settings)}
<input id="files" type="file" multiple hidden accept="audio/*,.wav,.mp3,.m4a,.flac,.aiff,.aif,.aac">
</div>`;
}
