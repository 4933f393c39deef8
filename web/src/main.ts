// Page entry: the style sheet, then the editor's start.
import './styles/app.css';
import { startPage } from './app/startup';

startPage();
