// The user guide shown in the Help sheet: one fixed HTML fragment. It names
// neither the product nor its maker; the sheet adds those around it. The
// labels, menus and shortcuts it names are the window's, the timeline's, the
// mixer's and the native menu's own.

export const helpHtml = `<h4>Getting started</h4>
<ul>
<li><b>Import Audio</b>, or drag WAV, MP3, M4A, AIFF or FLAC files onto the window: each file becomes a clip on a track.</li>
<li><b>Zoom to Fit</b> (the button under Zoom, or View &gt; Zoom to Fit, ⇧⌘F) shows the whole file from start to end. New audio in an empty session opens fitted.</li>
<li>The <b>Zoom</b> slider runs from the whole file (left) to fine detail (right); <b>−</b> / <b>+</b> (View &gt; Zoom Out ⌘−, View &gt; Zoom In ⌘=) step out and in. When zoomed in, scroll sideways along the waveform.</li>
<li>Click the timeline or the time ruler to move the playhead.</li>
<li><b>Export WAV</b> renders a stereo 16-bit 44.1 kHz mix into your Downloads folder; <b>Save Project</b> writes a session manifest, which holds no audio.</li>
</ul>
<h4>Moving clips</h4>
<ul>
<li><b>Drag a clip left or right</b> to move it in time. <b>Drag it up or down</b> to put it on any other track, including an empty one made with <b>＋ Empty Track</b>.</li>
<li><b>Snap</b> (Studio Tools, or the Clip menu) locks a clip onto the start or end of other clips, the playhead, 0:00 and the grid, so clips butt up end to end. <b>Hold ⌥ Option while dragging</b> to move freely.</li>
<li><b>Overlaps crossfade.</b> On one track the earlier clip fades out and the later one fades in across the overlap, shown with stripes; clips on different tracks simply mix.</li>
<li><b>Trim handles:</b> drag the thin bar at a clip's left or right edge to trim its start or end. A trimmed edge can be dragged back out to restore the audio.</li>
<li><b>Cut / Split at Playhead</b> (S, or the Clip menu) cuts the selected clip in two at the playhead; <b>Trim Left to Playhead</b> removes everything before the playhead.</li>
<li><b>Duplicate Clip</b> (⌘D) puts a copy right after the original on the same track, selected and ready to drag.</li>
<li><b>Delete Clip</b>: select a clip and press Delete, or use the Clip Inspector, or Clip &gt; Delete Clip.</li>
</ul>
<h4>Tracks</h4>
<ul>
<li>Click a track's header to select it (it lights up); the Track Mixer then shows its name, volume, pan and track buttons.</li>
<li><b>Delete a track</b> with the <b>×</b> button on its header, <b>Delete Track</b> in the Track Mixer, Track &gt; Delete Track, or select it and press Delete. Empty tracks go at once; a track with clips asks first.</li>
<li><b>Reorder tracks</b>: drag a header up or down by its ⋮⋮ grip, use <b>▲ ▼</b> on the header, or Track &gt; Move Track Up / Down (⌥⌘↑ / ⌥⌘↓).</li>
<li><b>Swap two tracks</b>: pick the other track in the Track Mixer and press <b>⇅ Swap</b>, or use Track &gt; Swap with Track Below.</li>
</ul>
<h4>Mixing while you listen</h4>
<ul>
<li>Every Mix &amp; Master control works <b>live during playback</b>: master Low EQ, High EQ, Compression, Limiter and Master level, each track's Volume, Pan, Mute and Solo, and each clip's Gain. No need to stop and play again.</li>
<li>Moving, trimming, cutting or deleting clips while playing takes effect at once.</li>
<li><b>Export WAV</b> uses exactly what you hear: clip positions, overlaps and crossfades, track order, muted and deleted tracks, and the master settings.</li>
</ul>
<h4>Undo and Redo</h4>
<p>Every edit (moves, trims, cuts, duplicates, deletes, track changes and level changes) is undone with <b>Undo</b> (⌘Z) and redone with <b>Redo</b> (⇧⌘Z).</p>
<h4>Keyboard</h4>
<p><kbd>Space</kbd> Play / Stop · <kbd>S</kbd> Cut / Split · <kbd>Delete</kbd> Delete the selected clip, or the selected track when no clip is selected · <kbd>⌘Z</kbd> Undo · <kbd>⇧⌘Z</kbd> Redo · <kbd>⌘D</kbd> Duplicate · <kbd>⌥</kbd> while dragging: no snap · <kbd>Esc</kbd> Cancel a drag</p>`;
