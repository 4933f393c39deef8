// The one id counter for tracks and clips. It starts at 1, only ever rises and
// is not part of undo snapshots, so no id is handed out twice while the page lives.

let next = 1;

export function nextId(): number {
  return next++;
}
