// Page entry: builds the editor into #app.
const root = document.getElementById('app');
if (root) root.dataset.started = 'true';
