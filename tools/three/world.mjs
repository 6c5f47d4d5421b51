// Loads a .glb with three.js's GLTFLoader, as a glTF viewer would, and prints
// where each named object stands in the world: one line per object, its name,
// a tab and the 16 numbers of its world matrix, column-major.
//
//   node world.mjs FILE.glb            the file as it loads
//   node world.mjs FILE.glb SECONDS    its first animation played once
//                                      (held at its end) and set to that time
//
// Exits with 1 when the file does not load or has no animation to play, with
// 2 on a usage error.
import fs from 'fs';
import { AnimationMixer, LoopOnce } from 'three';
import { GLTFLoader } from 'three/examples/jsm/loaders/GLTFLoader.js';

const [file, time] = process.argv.slice(2);
if (!file || process.argv.length > 4 || (time !== undefined && !Number.isFinite(Number(time)))) {
  console.error('usage: node world.mjs FILE.glb [SECONDS]');
  process.exit(2);
}

const bytes = fs.readFileSync(file);
const buffer = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
new GLTFLoader().parse(buffer, '', (gltf) => {
  const scene = gltf.scene;
  if (time !== undefined) {
    if (gltf.animations.length === 0) {
      console.error(`${file}: no animation`);
      process.exit(1);
    }
    const mixer = new AnimationMixer(scene);
    const action = mixer.clipAction(gltf.animations[0]);
    // Once and held: the last key's time shows the last key, not the first.
    action.setLoop(LoopOnce, 1);
    action.clampWhenFinished = true;
    action.play();
    mixer.setTime(Number(time));
  }
  scene.updateMatrixWorld(true);
  const lines = [];
  scene.traverse((object) => {
    if (object.name)
      lines.push(`${object.name}\t${object.matrixWorld.elements.join(' ')}`);
  });
  process.stdout.write(lines.join('\n') + '\n');
}, (error) => {
  console.error(`${file}: ${error && error.message ? error.message : error}`);
  process.exit(1);
});
