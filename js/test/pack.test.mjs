// The tarball npm pack makes, installed offline (with an empty npm cache) into an empty
// project, runs the README's JavaScript example and prints what the README says.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtemp, mkdir, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { packageDir } from './support.mjs';

const top = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const example = (name) => execFileSync('python3', [join(top, 'tests', 'doc_examples.py'), name], { encoding: 'utf8' });

test('npm pack gives a tarball that installs offline and runs the README example', async (t) => {
  const work = await mkdtemp(join(tmpdir(), 'talpiren-pack-'));
  t.after(() => rm(work, { recursive: true, force: true }));
  const npm = (args, cwd) =>
    execFileSync('npm', [...args, '--cache', join(work, 'cache'), '--no-audit', '--no-fund', '--no-update-notifier'], {
      cwd,
      encoding: 'utf8',
      env: { ...process.env, npm_config_offline: 'true' },
    });

  const [packed] = JSON.parse(npm(['pack', packageDir, '--pack-destination', work, '--json'], work));
  const files = packed.files.map((f) => f.path).sort();
  assert.deepEqual(files, [
    'LICENSE', 'README.md', 'core.js', 'package.json', 'talpiren.d.ts', 'talpiren.embedded.d.ts',
    'talpiren.embedded.js', 'talpiren.global.js', 'talpiren.js', 'talpiren.wasm',
  ], `files in ${packed.filename}`);

  const project = join(work, 'project');
  await mkdir(project);
  await writeFile(join(project, 'package.json'), JSON.stringify({ name: 'example', private: true, type: 'module' }));
  npm(['install', '--offline', join(work, packed.filename)], project);
  await writeFile(join(project, 'example.js'), example('js'));
  const printed = execFileSync(process.execPath, ['example.js'], { cwd: project, encoding: 'utf8' });
  assert.equal(printed, example('js/output'), `node example.js in ${project}`);

  // The single-file build from the same tarball, and the module file by its export path.
  await writeFile(
    join(project, 'embedded.js'),
    "import { AIBD_VOR_STEUERN } from 'talpiren/embedded';\n" +
      "import { createRequire } from 'node:module';\n" +
      "console.log(AIBD_VOR_STEUERN(98.5, 7, 3.25, 100, 30).toPrecision(17));\n" +
      "console.log(createRequire(import.meta.url).resolve('talpiren/talpiren.wasm').endsWith('talpiren.wasm'));\n" +
      "console.log(createRequire(import.meta.url).resolve('talpiren/talpiren.global.js').endsWith('talpiren.global.js'));\n",
  );
  const embedded = execFileSync(process.execPath, ['embedded.js'], { cwd: project, encoding: 'utf8' });
  assert.equal(embedded, '7.6973892008177627\ntrue\ntrue\n');
});
