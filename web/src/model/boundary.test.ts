// The pure modules must not reach the page or the audio engine, so they run
// (and test) in plain Node. The TypeScript compiler reads their real import
// graph here, every value import followed to the end, and resolves each name
// the code uses: a global that the DOM library declares and Node lacks
// (document, window, AudioContext, devicePixelRatio…, but not URL or console)
// fails the module that uses it and every pure module that reaches it. Types
// may name DOM interfaces; code may not use them.
import { dirname, join, relative } from 'node:path';
import ts from 'typescript';
import { describe, expect, it } from 'vitest';

/** The pure modules, as paths under src/; a path ending in "/" is every module of that folder. */
const pureModules = [
  'model/',
  'timeline/zoom.ts',
  'timeline/lane.ts',
  'timeline/tiles.ts',
  'timeline/dragRules.ts',
  'io/wav.ts',
  'io/manifest.ts',
  'io/wavLayout.ts',
];
/** The model stands under everything else: it imports only itself and the shared constants. */
const modelMayImport = (path: string) => path.startsWith('model/') || path === 'constants.ts';

const srcDir = join(import.meta.dirname, '..');
const configPath = join(srcDir, '..', 'tsconfig.json');
const config = ts.parseJsonConfigFileContent(ts.readConfigFile(configPath, ts.sys.readFile).config, ts.sys, dirname(configPath));
const isModule = (file: string) => file.endsWith('.ts') && !file.endsWith('.test.ts') && !file.endsWith('.d.ts');
const pureFiles = pureModules.flatMap((path) =>
  path.endsWith('/') ? ts.sys.readDirectory(join(srcDir, path), ['.ts'], undefined, undefined, 1).filter(isModule) : [join(srcDir, path)],
);
// Node's own type declarations are left out: Node itself says which globals it has, at a quarter of the time.
const program = ts.createProgram(pureFiles, { ...config.options, types: [] });
const checker = program.getTypeChecker();
const srcPath = (file: string) => relative(srcDir, file).split('\\').join('/');

const isDomLibrary = (file: ts.SourceFile) => /^lib\.dom(\.[a-z]+)*\.d\.ts$/.test(file.fileName.split('/').pop() ?? '');
/** Globals that exist only in a browser: the DOM library declares them and this Node process has none of that name. */
const browserGlobals = new Set(
  checker
    .getSymbolsInScope(program.getSourceFile(pureFiles[0])!, ts.SymbolFlags.Value)
    .filter((symbol) => !(symbol.name in globalThis) && symbol.declarations?.some((d) => isDomLibrary(d.getSourceFile()))),
);

interface ModuleFacts {
  /** Our own modules this one imports for their values, as absolute paths. */
  imports: string[];
  /** Each use of a browser-only global, as "name (line n)". */
  browserUses: string[];
}

const allTypes = (names: ts.NodeArray<ts.ImportSpecifier | ts.ExportSpecifier>) => names.length > 0 && names.every((name) => name.isTypeOnly);
const isTypeOnlyImport = (node: ts.ImportDeclaration | ts.ExportDeclaration) =>
  ts.isImportDeclaration(node)
    ? !!node.importClause &&
      (node.importClause.isTypeOnly ||
        (!node.importClause.name &&
          !!node.importClause.namedBindings &&
          ts.isNamedImports(node.importClause.namedBindings) &&
          allTypes(node.importClause.namedBindings.elements)))
    : node.isTypeOnly || (!!node.exportClause && ts.isNamedExports(node.exportClause) && allTypes(node.exportClause.elements));

/** Type positions and type declarations: they vanish from the built code. A class's `extends` stays. */
const isTypeOnlyCode = (node: ts.Node) =>
  (ts.isTypeNode(node) && !ts.isExpressionWithTypeArguments(node)) ||
  ts.isInterfaceDeclaration(node) ||
  ts.isTypeAliasDeclaration(node) ||
  (ts.isHeritageClause(node) && node.token === ts.SyntaxKind.ImplementsKeyword);

const facts = new Map<string, ModuleFacts>();

function moduleFacts(file: string): ModuleFacts {
  const known = facts.get(file);
  if (known) return known;
  const source = program.getSourceFile(file)!;
  const found: ModuleFacts = { imports: [], browserUses: [] };
  const follow = (specifier: ts.Expression) => {
    if (!ts.isStringLiteralLike(specifier)) return;
    const target = ts.resolveModuleName(specifier.text, file, config.options, ts.sys).resolvedModule?.resolvedFileName;
    if (target && !target.includes('/node_modules/') && isModule(target)) found.imports.push(target);
  };
  const visit = (node: ts.Node): void => {
    if (isTypeOnlyCode(node)) return;
    if ((ts.isImportDeclaration(node) || ts.isExportDeclaration(node)) && node.moduleSpecifier) {
      if (!isTypeOnlyImport(node)) follow(node.moduleSpecifier);
      return;
    }
    if (ts.isImportEqualsDeclaration(node) && ts.isExternalModuleReference(node.moduleReference)) follow(node.moduleReference.expression);
    if (ts.isCallExpression(node) && node.expression.kind === ts.SyntaxKind.ImportKeyword && node.arguments[0]) follow(node.arguments[0]);
    const symbol = ts.isShorthandPropertyAssignment(node)
      ? checker.getShorthandAssignmentValueSymbol(node)
      : ts.isIdentifier(node)
        ? checker.getSymbolAtLocation(node)
        : undefined;
    if (symbol && browserGlobals.has(symbol)) {
      const line = source.getLineAndCharacterOfPosition(node.getStart(source)).line + 1;
      found.browserUses.push(`${symbol.name} (line ${line})`);
    }
    ts.forEachChild(node, visit);
  };
  visit(source);
  facts.set(file, found);
  return found;
}

/** Every browser-only global the module reaches, each with the import chain that leads to it. */
function browserReach(root: string): string[] {
  const reached: string[] = [];
  const seen = new Set<string>();
  const walk = (file: string, chain: string[]): void => {
    if (seen.has(file)) return;
    seen.add(file);
    const here = [...chain, srcPath(file)];
    const { imports, browserUses } = moduleFacts(file);
    for (const use of browserUses) reached.push(`${here.join(' → ')}: ${use}`);
    for (const target of imports) walk(target, here);
  };
  walk(root, []);
  return reached;
}

describe('the pure modules stay pure', () => {
  it('knows the page and audio globals for what they are (the test itself runs without a DOM)', () => {
    const names = new Set([...browserGlobals].map((symbol) => symbol.name));
    expect(['document', 'window', 'navigator', 'AudioContext', 'OfflineAudioContext', 'requestAnimationFrame', 'localStorage'].filter((name) => !names.has(name))).toEqual([]);
  });

  it.each(pureFiles.map(srcPath))('%s reaches no browser-only global through any import', (path) => {
    expect(browserReach(join(srcDir, path))).toEqual([]);
  });

  it.each(pureFiles.map(srcPath).filter((path) => path.startsWith('model/')))('%s imports only the model and the constants', (path) => {
    expect(moduleFacts(join(srcDir, path)).imports.map(srcPath).filter((target) => !modelMayImport(target))).toEqual([]);
  });
});
